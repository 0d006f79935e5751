pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// The settings sheet: network, fiat values, custom endpoint, recovery phrase, deletion.
// The logic lives in SettingsController; this file lays it out.
Item {
    id: root
    objectName: "settingsView"

    signal dismissRequested()

    readonly property alias controller: controller

    implicitWidth: 480
    implicitHeight: 560

    SettingsController {
        id: controller
        appState: AppState
        phraseView: phraseText
        onDismissRequested: root.dismissRequested()
        // The password and the phrase pass between their items and C++ only: a script that read
        // either would keep a copy until its heap is next collected.
        onPasswordUsed: exportPasswordField.text = ""
    }
    // The shown phrase can be selected and copied, but never offered to the whole display as
    // the primary selection; a copy still on the clipboard goes at Hide and with the sheet.
    SecretSelection {
        item: phraseText
    }

    // A section's failure under its button, in red, in a line kept for it; a message scrolls
    // itself into sight whenever it appears or changes.
    component SectionError: ErrorSlot {
        id: sectionError
        function bringIntoSight() {
            if (sectionError.message !== "")
                Qt.callLater(root.bringIntoView, sectionError) // qmllint disable type
        }
        onMessageChanged: bringIntoSight()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: root.dismissRequested()
    }

    // Scrolls the sheet so that `item` (a message under a button) is fully in sight; a
    // message below the visible area would make its button look dead. The sheet grows with
    // the message only once its layouts have run, so the scroll is made again as it grows,
    // until the user scrolls by hand.
    property Item sightTarget: null
    function bringIntoView(item) {
        sightTarget = item
        scrollToSightTarget()
    }
    function scrollToSightTarget() {
        const item = sightTarget
        if (!item || !item.visible)
            return
        const flick = scroller.contentItem
        for (let p = item.parent; p && p !== flick; p = p.parent)
            if (typeof p.forceLayout === "function")
                p.forceLayout()
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        const bottom = top + item.height
        const maxY = Math.max(0, flick.contentHeight - flick.height)
        if (bottom > flick.contentY + flick.height)
            flick.contentY = Math.min(maxY, bottom - flick.height)
        else if (top < flick.contentY)
            flick.contentY = Math.max(0, top)
    }
    Connections {
        target: scroller.contentItem
        function onContentHeightChanged() { root.scrollToSightTarget() }
        function onMovementStarted() { root.sightTarget = null }
    }

    // Nothing typed or revealed outlives the sheet.
    Component.onDestruction: {
        exportPasswordField.text = ""
        controller.hide()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            Label {
                text: "Settings"
                font.pixelSize: Theme.title2
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            ActionButton {
                objectName: "doneButton"
                text: "Done"
                prominent: true
                onClicked: root.dismissRequested()
            }
        }

        ScrollView {
            id: scroller
            objectName: "settingsScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                width: scroller.availableWidth - 12
                spacing: 20

                // --- network ---
                ColumnLayout {
                    objectName: "networkSection"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    spacing: 8
                    Label { text: "Network"; font.pixelSize: Theme.headline; font.bold: true }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Label { text: "Active network"; font.pixelSize: Theme.body }
                        ComboBox {
                            objectName: "networkPicker"
                            Layout.fillWidth: true
                            model: controller.networkLabels
                            currentIndex: controller.networkIndex
                            onActivated: index => controller.networkIndex = index
                        }
                    }
                    RowLayout {
                        objectName: "mainnetWarning"
                        visible: controller.mainnetWarningVisible
                        Layout.fillWidth: true
                        spacing: 4
                        SymbolIcon { name: "exclamationmark.triangle.fill"; color: Theme.orange; size: Theme.callout + 2 }
                        Label {
                            Layout.fillWidth: true
                            text: "Mainnet moves real funds. Double-check every send."
                            color: Theme.orange
                            font.pixelSize: Theme.callout
                            wrapMode: Text.Wrap
                        }
                    }
                }

                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

                // --- fiat values ---
                ColumnLayout {
                    objectName: "pricesSection"
                    Layout.fillWidth: true
                    spacing: 8
                    Label { text: "Fiat values"; font.pixelSize: Theme.headline; font.bold: true }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Switch {
                            id: pricesSwitch
                            objectName: "pricesSwitch"
                            checked: controller.pricesEnabled
                            onToggled: controller.pricesEnabled = checked
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "Show fiat values (fetches prices from CoinGecko, keyless)"
                            font.pixelSize: Theme.body
                            wrapMode: Text.Wrap
                            MouseArea {
                                anchors.fill: parent
                                onClicked: controller.pricesEnabled = !controller.pricesEnabled
                            }
                        }
                    }
                    RowLayout {
                        objectName: "currencyPicker"
                        visible: controller.pricesEnabled
                        spacing: 8
                        Label { text: "Currency"; font.pixelSize: Theme.body }
                        Row {
                            Layout.maximumWidth: 260
                            Repeater {
                                model: controller.fiatOptions
                                delegate: Button {
                                    required property string modelData
                                    text: modelData
                                    checkable: true
                                    checked: controller.fiatCurrency === modelData
                                    width: 70
                                    font.pixelSize: Theme.callout
                                    onClicked: controller.fiatCurrency = modelData
                                }
                            }
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "Balances are always exact on-chain amounts; fiat values are display estimates. Turning this off removes the only non-blockchain network call."
                        color: Theme.secondaryText
                        font.pixelSize: Theme.caption
                        wrapMode: Text.Wrap
                    }
                }

                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

                // --- custom endpoint ---
                ColumnLayout {
                    objectName: "rpcSection"
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        objectName: "rpcHeading"
                        text: controller.rpcHeading
                        font.pixelSize: Theme.headline
                        font.bold: true
                    }
                    Label {
                        objectName: "rpcCaption"
                        Layout.fillWidth: true
                        text: controller.rpcCaption
                        color: Theme.secondaryText
                        font.pixelSize: Theme.caption
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        TextField {
                            objectName: "rpcField"
                            Layout.fillWidth: true
                            placeholderText: "https://…"
                            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhUrlCharactersOnly
                            text: controller.rpcOverride
                            onTextEdited: controller.rpcOverride = text
                        }
                        ActionButton {
                            objectName: "saveButton"
                            text: "Save"
                            onClicked: controller.save()
                        }
                    }
                }

                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

                // --- recovery phrase ---
                ColumnLayout {
                    objectName: "exportSection"
                    Layout.fillWidth: true
                    spacing: 8
                    Label { text: "Recovery phrase"; font.pixelSize: Theme.headline; font.bold: true }

                    Rectangle {
                        objectName: "phraseBox"
                        visible: controller.phraseShown
                        Layout.fillWidth: true
                        implicitHeight: phraseText.implicitHeight + 20
                        radius: 8
                        color: Theme.tint(Theme.orange, 0.12)
                        TextEdit {
                            id: phraseText
                            objectName: "phraseText"
                            x: 10
                            y: 10
                            width: parent.width - 20
                            // Filled and emptied by the controller.
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            font.family: Theme.monospaceFamily
                            font.pixelSize: Theme.callout
                        }
                    }
                    ActionButton {
                        objectName: "hideButton"
                        visible: controller.phraseShown
                        text: "Hide"
                        onClicked: {
                            exportPasswordField.text = ""
                            controller.hide()
                        }
                    }

                    Label {
                        visible: !controller.phraseShown
                        Layout.fillWidth: true
                        text: "Reveals the 12 words that control your funds. Make sure nobody can see your screen."
                        color: Theme.secondaryText
                        font.pixelSize: Theme.caption
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        visible: !controller.phraseShown
                        Layout.fillWidth: true
                        spacing: 8
                        PasswordField {
                            id: exportPasswordField
                            objectName: "exportPasswordField"
                            Layout.fillWidth: true
                            placeholderText: "Vault password"
                        }
                        ActionButton {
                            objectName: "revealButton"
                            text: "Reveal"
                            enabled: exportPasswordField.length > 0
                            onClicked: {
                                controller.reveal(exportPasswordField)
                                exportErrorLabel.bringIntoSight()
                            }
                        }
                    }
                    SectionError {
                        id: exportErrorLabel
                        name: "exportError"
                        visible: !controller.phraseShown
                        message: controller.exportError
                    }
                }

                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

                // --- deletion ---
                ColumnLayout {
                    objectName: "deleteSection"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 4
                    spacing: 8
                    Label { text: "Danger zone"; color: Theme.red; font.pixelSize: Theme.headline; font.bold: true }
                    Label {
                        Layout.fillWidth: true
                        text: "Deletes the encrypted vault from this computer. Without your written recovery phrase, the funds are unrecoverable. Type DELETE to confirm."
                        color: Theme.secondaryText
                        font.pixelSize: Theme.caption
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        TextField {
                            id: deleteField
                            objectName: "deleteField"
                            Layout.fillWidth: true
                            placeholderText: "Type DELETE"
                        }
                        Button {
                            objectName: "deleteButton"
                            text: "Delete wallet"
                            font.pixelSize: Theme.body
                            palette.buttonText: Theme.red
                            onClicked: {
                                controller.deleteWallet(deleteField.text)
                                deleteErrorLabel.bringIntoSight()
                            }
                        }
                    }
                    SectionError {
                        id: deleteErrorLabel
                        name: "deleteError"
                        message: controller.deleteError
                    }
                }
            }
        }
    }
}
