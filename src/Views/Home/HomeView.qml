pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The main screen of an unlocked wallet: the EVM account on the selected network, and the
// door to every other screen, each shown as a sheet.
Item {
    id: root
    objectName: "homeView"

    readonly property HomeController controller: home

    HomeController {
        id: home
        appState: AppState
    }

    readonly property string views: "qrc:/Tarnwell/src/Views/"

    // Where each sheet's screen is drawn.
    function sheetView(sheet: int): string {
        switch (sheet) {
        case HomeController.Send: return root.views + "Send/SendView.qml"
        case HomeController.Receive: return root.views + "Receive/ReceiveView.qml"
        case HomeController.Settings: return root.views + "Settings/SettingsView.qml"
        }
        const chainView = home.chainView(sheet)
        return chainView === "" ? "" : root.views + chainView
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header
        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 8

            NetworkBadge { network: home.network }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "shortAddress"
                visible: home.hasAddress
                text: home.shortAddress
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.callout
                color: Theme.secondaryText
            }
            CopyButton {
                objectName: "headerCopy"
                visible: home.hasAddress
                text: home.address
                iconOnly: true
                bordered: false
            }
            ActionButton {
                id: chainsButton
                objectName: "otherChainsButton"
                iconName: "link.circle"
                iconOnly: true
                flat: true
                toolTip: "Other chains"
                toolTipAllowed: !chainsMenu.visible
                Layout.preferredWidth: 40
                onClicked: chainsMenu.open()
                Menu {
                    id: chainsMenu
                    objectName: "otherChainsMenu"
                    y: chainsButton.height
                    // A chain of the menu, by its name.
                    Repeater {
                        model: home.chainSheets
                        MenuItem {
                            id: chainItem
                            required property int modelData
                            objectName: home.chainItemName(chainItem.modelData)
                            text: home.chainName(chainItem.modelData)
                            onTriggered: home.sheet = chainItem.modelData
                        }
                    }
                }
            }
            ActionButton {
                objectName: "settingsButton"
                iconName: "gearshape"
                iconOnly: true
                flat: true
                onClicked: home.sheet = HomeController.Settings
            }
            ActionButton {
                objectName: "lockButton"
                iconName: "lock.fill"
                iconOnly: true
                flat: true
                toolTip: "Lock the vault"
                onClicked: home.lock()
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        ScrollView {
            id: scroll
            objectName: "homeScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            contentHeight: content.implicitHeight + 40
            // Shown while there is something to scroll; with everything in view the style
            // would draw a handle as tall as its rail.
            ScrollBar.vertical.policy: ScrollBar.vertical.size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

            ColumnLayout {
                id: content
                width: scroll.width - 40 - scroll.ScrollBar.vertical.width
                x: 20
                y: 20
                spacing: 16

                // Balance card
                Rectangle {
                    objectName: "balanceCard"
                    Layout.fillWidth: true
                    implicitHeight: card.implicitHeight + 32
                    radius: 12
                    color: Theme.tint(Theme.quaternaryFill, 0.4 * 0.18)

                    ColumnLayout {
                        id: card
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 12

                        RowLayout {
                            objectName: "loadingRow"
                            visible: !home.balancesLoaded && !home.balanceFailed
                            spacing: 8
                            Spinner { running: parent.visible; size: 18 }
                            Label { text: "Loading balances…"; color: Theme.secondaryText; font.pixelSize: Theme.body }
                        }
                        RowLayout {
                            objectName: "errorRow"
                            visible: home.balanceFailed && !home.balancesLoaded
                            spacing: 6
                            Layout.fillWidth: true
                            SymbolIcon { name: "wifi.exclamationmark"; color: Theme.orange; size: Theme.callout + 3 }
                            Label {
                                objectName: "errorRowText"
                                text: home.balanceError
                                color: Theme.orange
                                font.pixelSize: Theme.callout
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                            }
                        }

                        // Rebuilt on every balance or network change: the rows sit in a plain
                        // Column, since a Quick Layout keeps using a destroyed Repeater delegate
                        // during its next polish (Qt 6.4) and crashes the window.
                        Column {
                            objectName: "tokenRowsColumn"
                            visible: home.tokenRows.length > 0
                            Layout.fillWidth: true
                            spacing: card.spacing
                            Repeater {
                                objectName: "tokenRows"
                                model: home.tokenRows
                                RowLayout {
                                    id: tokenRow
                                    required property tokenRow modelData
                                    width: parent ? parent.width : 0
                                    spacing: 6
                                    Label {
                                        text: tokenRow.modelData.symbol
                                        font.pixelSize: Theme.headline
                                        font.bold: true
                                        Layout.alignment: Qt.AlignBaseline
                                    }
                                    Label {
                                        text: tokenRow.modelData.name
                                        font.pixelSize: Theme.caption
                                        color: Theme.secondaryText
                                        Layout.alignment: Qt.AlignBaseline
                                    }
                                    Item { Layout.fillWidth: true }
                                    ColumnLayout {
                                        spacing: 2
                                        Label {
                                            objectName: "amount_" + tokenRow.modelData.symbol
                                            text: tokenRow.modelData.amount
                                            font.pixelSize: tokenRow.modelData.large ? 28 : Theme.title3
                                            font.weight: tokenRow.modelData.large ? Font.Bold : Font.DemiBold
                                            Layout.alignment: Qt.AlignRight
                                        }
                                        Label {
                                            objectName: "fiat_" + tokenRow.modelData.symbol
                                            visible: tokenRow.modelData.fiat !== ""
                                            text: tokenRow.modelData.fiat
                                            font.pixelSize: Theme.caption
                                            color: Theme.secondaryText
                                            Layout.alignment: Qt.AlignRight
                                        }
                                    }
                                }
                            }
                        }

                        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

                        RowLayout {
                            objectName: "nativeRow"
                            Layout.fillWidth: true
                            Label {
                                text: home.nativeRow.label
                                font.pixelSize: Theme.subheadline
                                color: Theme.secondaryText
                            }
                            Item { Layout.fillWidth: true }
                            ColumnLayout {
                                spacing: 2
                                Label {
                                    objectName: "nativeAmount"
                                    text: home.nativeRow.amount
                                    font.family: Theme.monospaceFamily
                                    font.pixelSize: Theme.subheadline
                                    color: Theme.secondaryText
                                    Layout.alignment: Qt.AlignRight
                                }
                                Label {
                                    objectName: "nativeFiat"
                                    visible: home.nativeRow.fiat !== ""
                                    text: home.nativeRow.fiat
                                    font.pixelSize: Theme.caption
                                    color: Theme.secondaryText
                                    Layout.alignment: Qt.AlignRight
                                }
                            }
                        }

                        Label {
                            objectName: "refreshFailed"
                            visible: home.balanceFailed && home.balancesLoaded
                            text: "Refresh failed: " + home.balanceError
                            font.pixelSize: Theme.caption
                            color: Theme.orange
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "endpointPassedOver"
                            visible: home.endpointLine !== ""
                            text: home.endpointLine
                            font.pixelSize: Theme.caption
                            color: Theme.orange
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                }

                // Low-gas warning
                Rectangle {
                    objectName: "gasWarning"
                    visible: home.lowOnGas
                    Layout.fillWidth: true
                    implicitHeight: gasRow.implicitHeight + 24
                    radius: 8
                    color: Theme.tint(Theme.orange, 0.12)
                    RowLayout {
                        id: gasRow
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 6
                        SymbolIcon { name: "fuelpump.slash"; color: Theme.orange; size: Theme.callout + 3 }
                        Label {
                            objectName: "gasWarningText"
                            text: home.gasWarning
                            color: Theme.orange
                            font.pixelSize: Theme.callout
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                }

                // Actions
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    ActionButton {
                        objectName: "sendButton"
                        text: "Send"
                        iconName: "arrow.up.circle.fill"
                        prominent: true
                        large: true
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        onClicked: home.sheet = HomeController.Send
                    }
                    ActionButton {
                        objectName: "receiveButton"
                        text: "Receive"
                        iconName: "arrow.down.circle"
                        large: true
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        onClicked: home.sheet = HomeController.Receive
                    }
                    ActionButton {
                        objectName: "refreshButton"
                        iconName: "arrow.clockwise"
                        iconOnly: true
                        large: true
                        toolTip: "Refresh balances"
                        onClicked: home.refresh()
                    }
                }

                ActivityList {
                    controller: home
                    Layout.fillWidth: true
                }
            }
        }
    }

    // The one sheet, showing the controller's; every opening builds a new screen.
    Sheet {
        objectName: "sheet"
        shown: home.sheet !== HomeController.NoSheet
        source: root.sheetView(home.sheet)
        onDismissed: home.sheet = HomeController.NoSheet
    }
}
