import QtQuick

// Keeps one on/off value for its children for as long as it stays in the tree; the value starts
// true. A password field binds its hidden text to `value` and its visibility icon to toggle().
Item {
    id: root
    property bool value: true
    function toggle() { root.value = !root.value }
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
}
