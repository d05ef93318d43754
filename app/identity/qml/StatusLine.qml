import QtQuick
import Brevlin.Frame

// The error-coloured line under a code form; hidden without a key.
PlainText {
    id: root
    property string key
    width: parent ? parent.width : 320
    visible: root.key !== ""
    text: root.key !== "" ? qsTr(root.key) : ""
    color: Theme.status.error
    wrapMode: Text.Wrap
}
