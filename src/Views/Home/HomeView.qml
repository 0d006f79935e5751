pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// The main screen of an unlocked wallet: the EVM account on the selected network, and the
// door to every other screen, each shown as a sheet.
Item {
    id: root
    objectName: "homeView"

    property bool showSend: false
    property bool showReceive: false
    property bool showSettings: false
    property bool showBitcoin: false
    property bool showSolana: false
    property bool showTron: false
    property bool showXRPL: false
    property bool showTON: false

    readonly property string network: AppState.network
    readonly property var address: AppState.address
    readonly property bool hasAddress: address !== undefined && address !== null && address !== ""
    readonly property var balanceError: AppState.balanceError
    readonly property bool hasError: balanceError !== undefined && balanceError !== null
    readonly property bool loaded: AppState.balancesLoaded
    // A map of the network's balances, read by key.
    readonly property var balances: AppState.balances
    readonly property var tokenRows: HomeLogic.tokenRows(network, AppState.balances, AppState.fiatPrices,
                                                         AppState.pricesEnabled, AppState.fiatCurrency)
    readonly property var nativeRow: HomeLogic.nativeRow(network, AppState.balances, AppState.fiatPrices,
                                                         AppState.pricesEnabled, AppState.fiatCurrency)
    readonly property bool lowOnGas: HomeLogic.lowOnGas(network, balances.native, loaded)
    readonly property var activity: HomeLogic.activity(AppState.history, network)

    readonly property string views: "qrc:/Tarnwell/src/Views/"

    function toneColour(tone) {
        return tone === "green" ? Theme.green : tone === "red" ? Theme.red : Theme.orange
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

            NetworkBadge { network: root.network }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "shortAddress"
                visible: root.hasAddress
                text: root.hasAddress ? HomeLogic.shortAddress(root.address) : ""
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.callout
                color: Theme.secondaryText
            }
            CopyButton {
                objectName: "headerCopy"
                visible: root.hasAddress
                text: root.hasAddress ? root.address : ""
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
                    MenuItem { objectName: "menuBitcoin"; text: "Bitcoin"; onTriggered: root.showBitcoin = true }
                    MenuItem { objectName: "menuSolana"; text: "Solana"; onTriggered: root.showSolana = true }
                    MenuItem { objectName: "menuTron"; text: "Tron"; onTriggered: root.showTron = true }
                    MenuItem { objectName: "menuXRPL"; text: "XRP Ledger"; onTriggered: root.showXRPL = true }
                    MenuItem { objectName: "menuTON"; text: "TON"; onTriggered: root.showTON = true }
                }
            }
            ActionButton {
                objectName: "settingsButton"
                iconName: "gearshape"
                iconOnly: true
                flat: true
                onClicked: root.showSettings = true
            }
            ActionButton {
                objectName: "lockButton"
                iconName: "lock.fill"
                iconOnly: true
                flat: true
                toolTip: "Lock the vault"
                onClicked: AppState.lock()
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
                            visible: !root.loaded && !root.hasError
                            spacing: 8
                            Spinner { running: parent.visible; size: 18 }
                            Label { text: "Loading balances…"; color: Theme.secondaryText; font.pixelSize: Theme.body }
                        }
                        RowLayout {
                            objectName: "errorRow"
                            visible: root.hasError && !root.loaded
                            spacing: 6
                            Layout.fillWidth: true
                            SymbolIcon { name: "wifi.exclamationmark"; color: Theme.orange; size: Theme.callout + 3 }
                            Label {
                                objectName: "errorRowText"
                                text: root.hasError ? root.balanceError : ""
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
                            visible: root.tokenRows.length > 0
                            Layout.fillWidth: true
                            spacing: card.spacing
                            Repeater {
                                objectName: "tokenRows"
                                model: root.tokenRows
                                RowLayout {
                                    id: tokenRow
                                    required property var modelData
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
                                text: root.nativeRow.label
                                font.pixelSize: Theme.subheadline
                                color: Theme.secondaryText
                            }
                            Item { Layout.fillWidth: true }
                            ColumnLayout {
                                spacing: 2
                                Label {
                                    objectName: "nativeAmount"
                                    text: root.nativeRow.amount
                                    font.family: Theme.monospaceFamily
                                    font.pixelSize: Theme.subheadline
                                    color: Theme.secondaryText
                                    Layout.alignment: Qt.AlignRight
                                }
                                Label {
                                    objectName: "nativeFiat"
                                    visible: root.nativeRow.fiat !== ""
                                    text: root.nativeRow.fiat
                                    font.pixelSize: Theme.caption
                                    color: Theme.secondaryText
                                    Layout.alignment: Qt.AlignRight
                                }
                            }
                        }

                        Label {
                            objectName: "refreshFailed"
                            visible: root.hasError && root.loaded
                            text: "Refresh failed: " + (root.hasError ? root.balanceError : "")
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
                    visible: root.lowOnGas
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
                            text: HomeLogic.gasWarning(root.network)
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
                        onClicked: root.showSend = true
                    }
                    ActionButton {
                        objectName: "receiveButton"
                        text: "Receive"
                        iconName: "arrow.down.circle"
                        large: true
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        onClicked: root.showReceive = true
                    }
                    ActionButton {
                        objectName: "refreshButton"
                        iconName: "arrow.clockwise"
                        iconOnly: true
                        large: true
                        toolTip: "Refresh balances"
                        onClicked: AppState.refreshBalances()
                    }
                }

                // Activity
                ColumnLayout {
                    objectName: "activity"
                    Layout.fillWidth: true
                    spacing: 8
                    Label { text: "Activity"; font.pixelSize: Theme.headline; font.bold: true }
                    RowLayout {
                        objectName: "historySaveError"
                        visible: AppState.historySaveError !== ""
                        spacing: 6
                        Layout.fillWidth: true
                        SymbolIcon { name: "exclamationmark.triangle"; color: Theme.orange; size: Theme.callout + 3 }
                        Label {
                            objectName: "historySaveErrorText"
                            text: AppState.historySaveError
                                  + (AppState.historySaveError !== "" ? " Sends stay listed until the app quits; saving is tried again with the next change." : "")
                            color: Theme.orange
                            font.pixelSize: Theme.callout
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                    Label {
                        objectName: "emptyActivity"
                        visible: root.activity.length === 0
                        text: "Sends from this app will appear here. Full history is on the explorer."
                        font.pixelSize: Theme.callout
                        color: Theme.secondaryText
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    // Rebuilt on every history change; see the token rows.
                    Column {
                        objectName: "activityColumn"
                        visible: root.activity.length > 0
                        Layout.fillWidth: true
                        spacing: parent.spacing
                        Repeater {
                            objectName: "activityRows"
                            model: root.activity
                            Rectangle {
                                id: recordCell
                                required property var modelData
                                width: parent ? parent.width : 0
                                implicitHeight: recordRow.implicitHeight + 20
                                radius: 8
                                color: Theme.tint(Theme.quaternaryFill, 0.3 * 0.18)
                                RowLayout {
                                    id: recordRow
                                    anchors.fill: parent
                                    anchors.margins: 10
                                    spacing: 8
                                    SymbolIcon { name: recordCell.modelData.icon; color: root.toneColour(recordCell.modelData.tone); size: 18 }
                                    ColumnLayout {
                                        spacing: 2
                                        Label { text: recordCell.modelData.firstLine; font.pixelSize: Theme.callout; font.weight: Font.Medium }
                                        Label { text: recordCell.modelData.secondLine; font.pixelSize: Theme.caption; color: Theme.secondaryText }
                                    }
                                    Item { Layout.fillWidth: true }
                                    ActionButton {
                                        iconName: "arrow.up.right.square"
                                        iconOnly: true
                                        flat: true
                                        toolTip: "View on the explorer"
                                        onClicked: UrlOpener.open(recordCell.modelData.explorerURL)
                                    }
                                }
                            }
                        }
                    }
                    Label {
                        objectName: "fullHistoryLink"
                        visible: root.hasAddress
                        text: "View full history on the explorer"
                        color: Theme.accent
                        font.pixelSize: Theme.callout
                        Layout.topMargin: 4
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: UrlOpener.open(Format.explorerAddressURL(root.network, root.address))
                        }
                    }
                }
            }
        }
    }

    // The sheets, one flag each; every opening builds a new screen.
    Sheet { objectName: "sendSheet"; shown: root.showSend; source: root.views + "Send/SendView.qml"; onDismissed: root.showSend = false }
    Sheet { objectName: "receiveSheet"; shown: root.showReceive; source: root.views + "Receive/ReceiveView.qml"; onDismissed: root.showReceive = false }
    Sheet { objectName: "settingsSheet"; shown: root.showSettings; source: root.views + "Settings/SettingsView.qml"; onDismissed: root.showSettings = false }
    Sheet { objectName: "bitcoinSheet"; shown: root.showBitcoin; source: root.views + "Bitcoin/BitcoinView.qml"; onDismissed: root.showBitcoin = false }
    Sheet { objectName: "solanaSheet"; shown: root.showSolana; source: root.views + "Solana/SolanaView.qml"; onDismissed: root.showSolana = false }
    Sheet { objectName: "tronSheet"; shown: root.showTron; source: root.views + "Tron/TronView.qml"; onDismissed: root.showTron = false }
    Sheet { objectName: "xrplSheet"; shown: root.showXRPL; source: root.views + "XRPL/XRPLView.qml"; onDismissed: root.showXRPL = false }
    Sheet { objectName: "tonSheet"; shown: root.showTON; source: root.views + "TON/TONView.qml"; onDismissed: root.showTON = false }
}
