import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// A chain screen's send form: the asset (where the chain offers a choice), the recipient, the
// amount, the balance it comes from, "Back" and "Review", and the last estimate's error.
// It works on a ChainScreenController: edits its recipient, amountInput and assetIndex (the
// picker shows its assets while assetPickerShown holds, the amount its unit), shows
// its recipientInvalid and errorMessage, reviews while its formValid holds; "Back" is its
// backFromForm(), "Review" its estimate(). More notes on the recipient (`recipientNotes`) and
// lines under the balance (a fee choice, an amount's problem; the children) are the chain's.
ColumnLayout {
    id: form
    // A piece of the frame (ChainPiece): as wide as its place there.
    width: parent ? parent.width : implicitWidth

    required property ChainScreenController controller
    property bool busy: false
    property bool reviewEnabled: controller.flow.reviewEnabled


    property string recipientPlaceholder: "Recipient"
    property string invalidRecipientText: ""
    // The object names of the invalid-recipient note and of its text.
    property string recipientNoteName: "recipientError"
    property string recipientNoteTextName: ""
    property string balanceText: ""

    default property alias details: details.data
    property alias recipientNotes: recipientNotes.data

    spacing: 12

    SegmentedPicker {
        objectName: "assetPicker"
        label: "Asset"
        visible: form.controller.assetPickerShown
        options: form.controller.assets
        selectedIndex: form.controller.assetIndex
        onPicked: (index) => form.controller.assetIndex = index
    }
    // The recipient, and what is wrong with it; each note keeps its gap only while shown.
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0
        TextField {
            objectName: "recipientField"
            Layout.fillWidth: true
            placeholderText: form.recipientPlaceholder
            text: form.controller.flow.recipient
            onTextChanged: form.controller.flow.recipient = text
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.body
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        }
        IconNote {
            objectName: form.recipientNoteName
            textName: form.recipientNoteTextName
            Layout.topMargin: form.spacing
            visible: form.controller.recipientInvalid
            text: form.invalidRecipientText
            icon: "xmark.circle"
            color: Theme.red
        }
        ColumnLayout {
            id: recipientNotes
            Layout.fillWidth: true
            Layout.topMargin: implicitHeight > 0 ? form.spacing : 0
            spacing: form.spacing
        }
    }
    RowLayout {
        Layout.fillWidth: true
        TextField {
            objectName: "amountField"
            Layout.fillWidth: true
            placeholderText: "Amount"
            text: form.controller.flow.amountInput
            onTextChanged: form.controller.flow.amountInput = text
            font.family: Theme.monospaceFamily
            font.pixelSize: Theme.body
        }
        Label { objectName: "amountUnit"; text: form.controller.unit; color: Theme.secondaryText }
    }
    // The lines under the balance keep their gap to it only while one of them is shown.
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0
        CaptionLabel {
            objectName: "balanceLine"
            text: form.balanceText
        }
        ColumnLayout {
            id: details
            Layout.fillWidth: true
            Layout.topMargin: implicitHeight > 0 ? form.spacing : 0
            spacing: form.spacing
        }
    }
    StepButtons {
        backName: "formBack"
        actionName: "reviewButton"
        actionText: "Review"
        actionEnabled: form.reviewEnabled
        busy: form.busy || form.controller.flow.sending
        onBack: form.controller.backFromForm()
        onAction: form.controller.estimate()
    }
    // Under the buttons, so that neither line moves them as it comes, grows or goes. While a
    // send is under way "Review" waits for its outcome, and says so.
    CaptionLabel {
        objectName: "reviewWaitLine"
        visible: text !== ""
        text: form.controller.reviewWaitLine
    }
    ErrorSlot {
        name: "formError"
        message: form.controller.flow.errorMessage
    }
}
