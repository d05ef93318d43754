import QtQuick
import Brevlin.Frame

// The window's layer of modal dialogs, above every page: the scrim at 15 % under the top dialog,
// the dialogs centred with 16 pixels at the sides and 20 above and below. While a dialog is open
// the layer holds the keyboard focus, so Escape and the back key reach it.
FocusScope {
    id: root
    required property DialogPresenter presenter
    anchors.fill: parent
    visible: root.presenter.open
    focus: root.presenter.open
    // The keyboard goes back where it was once the last dialog closes, so the back key reaches
    // the page again.
    property Item returnFocus: null
    onVisibleChanged: {
        if (visible) {
            root.returnFocus = root.Window.activeFocusItem
            root.forceActiveFocus()
        } else if (root.returnFocus) {
            root.returnFocus.forceActiveFocus()
            root.returnFocus = null
        }
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            root.presenter.back()
            event.accepted = true
        }
    }

    Repeater {
        model: root.presenter.dialogs
        Item {
            id: entry
            required property var modelData
            required property int index
            anchors.fill: parent
            readonly property bool isTop: entry.index === root.presenter.dialogs.length - 1

            Rectangle {
                objectName: "dialogBarrier"
                anchors.fill: parent
                visible: entry.isTop
                // A dialog with clearBarrier set keeps what lies under it as bright as it is.
                color: loader.item && loader.item.clearBarrier === true ? "transparent" : Theme.alpha(Theme.scheme.scrim, 0.15)
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("dialog_barrier_dismiss")
                // Takes every pointer event, so nothing below reacts while the dialog is open.
                MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onClicked: root.presenter.barrierTapped() }
                WheelHandler { }
            }
            Loader {
                id: loader
                objectName: "dialogLoader"
                anchors.centerIn: parent
                width: Math.min(560, Math.max(0, root.width - 32), item ? item.implicitWidth : 0)
                height: Math.min(Math.max(0, root.height - 40), item ? item.implicitHeight : 0)
                Component.onCompleted: {
                    const props = Object.assign({ requestId: entry.modelData.id, presenter: root.presenter },
                                                entry.modelData.properties)
                    loader.setSource(entry.modelData.source, props)
                }
            }
        }
    }
}
