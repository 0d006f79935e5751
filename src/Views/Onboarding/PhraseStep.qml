pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Tarnwell

// The new recovery phrase, to be written down.
ColumnLayout {
    id: step
    objectName: "mnemonicStep"

    required property OnboardingController controller

    visible: controller.step === OnboardingController.ShowMnemonic
    anchors.centerIn: parent
    width: Math.min(parent.width, 480)
    spacing: 16
    OnboardingTitle { text: "Your recovery phrase" }
    OnboardingText {
        text: "Write these 12 words down on paper, in order. Anyone with these words controls your funds. Tarnwell will never show them again without your password."
    }
    // Made while the step shows and gone once it is left: the cells sit in a plain
    // Grid, outside any Layout. Each word reaches its label from C++, never as a
    // script string.
    Item {
        Layout.fillWidth: true
        implicitHeight: wordGrid.height
        Grid {
            id: wordGrid
            width: parent.width
            columns: 3
            rowSpacing: 10
            columnSpacing: 10
            readonly property real cellWidth: Math.max(10, (width - 2 * columnSpacing) / 3)
            Repeater {
                objectName: "wordCells"
                model: step.controller.shownWordCount
                Rectangle {
                    id: wordCell
                    required property int index
                    width: wordGrid.cellWidth
                    implicitHeight: cell.implicitHeight + 16
                    radius: 6
                    color: Theme.tint(Theme.quaternaryFill, 0.5 * 0.18)
                    RowLayout {
                        id: cell
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 6
                        Label {
                            id: wordNumber
                            objectName: "wordNumber" + wordCell.index
                            text: (wordCell.index + 1) + "."
                            color: Theme.secondaryText
                            // Digits of one width, right-aligned in a column as wide as "24.",
                            // so the words line up whatever their number.
                            font.family: Theme.monospaceFamily
                            font.pixelSize: Theme.body
                            horizontalAlignment: Text.AlignRight
                            Layout.preferredWidth: numberWidth.advanceWidth
                            TextMetrics {
                                id: numberWidth
                                font: wordNumber.font
                                text: "24."
                            }
                        }
                        Label {
                            id: wordText
                            objectName: "wordText" + wordCell.index
                            Component.onCompleted: step.controller.showWord(wordText, wordCell.index)
                            font.pixelSize: Theme.body
                            font.weight: Font.Medium
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
            }
        }
    }
    OnboardingButtons {
        controller: step.controller
        backText: "Back"
        mainText: "I wrote it down — verify"
        backName: "mnemonicBack"
        mainName: "mnemonicVerify"
        onBackClicked: step.controller.backToPassword(false)
        onMainClicked: step.controller.drawVerification()
    }
}
