import QtQuick
import Brevlin.Frame

// The category rail: primary entries, a divider that is always there, then secondary entries.
// An entry is {label, selected, icon}; activating one emits its index and list.
Rectangle {
    id: root
    property var primaryEntries: []
    property var secondaryEntries: []
    signal primaryActivated(int index)
    signal secondaryActivated(int index)
    implicitWidth: 240
    color: Theme.app.backgroundDeep

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.app.border
    }
    ListView {
        id: list
        objectName: "railList"
        anchors.fill: parent
        anchors.rightMargin: 1
        topMargin: 12
        bottomMargin: 12
        clip: true
        model: root.primaryEntries.length + 1 + root.secondaryEntries.length
        delegate: Loader {
            required property int index
            width: list.width
            readonly property bool isDivider: index === root.primaryEntries.length
            readonly property bool isPrimary: index < root.primaryEntries.length
            readonly property var entry: isDivider ? null : isPrimary ? root.primaryEntries[index]
                                                                     : root.secondaryEntries[index - root.primaryEntries.length - 1]
            sourceComponent: isDivider ? divider : item
            Component {
                id: divider
                Item {
                    objectName: "railDivider"
                    height: 17
                    Rectangle { x: 16; width: parent.width - 32; height: 1; anchors.verticalCenter: parent.verticalCenter; color: Theme.app.border }
                }
            }
            Component {
                id: item
                RailItem {
                    label: entry.label
                    selected: entry.selected === true
                    icon: entry.icon || ""
                    onActivated: isPrimary ? root.primaryActivated(index) : root.secondaryActivated(index - root.primaryEntries.length - 1)
                }
            }
        }
    }
}
