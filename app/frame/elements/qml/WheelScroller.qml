import QtQuick
import Brevlin.Frame

// Wheel scrolling for a flickable view as desktop views scroll: a notch moves the system's wheel
// lines (three unless the desktop says otherwise) of `lineStep` pixels at once, a touchpad moves
// by its own pixels; the view stops at its ends. Clicks and hover go through to the view.
MouseArea {
    id: root
    required property Flickable flickable
    property real lineStep: 20

    anchors.fill: root.flickable
    // A view hidden under another must not take the wheel from the one on show.
    enabled: root.flickable.visible
    acceptedButtons: Qt.NoButton

    function scrolled(position, delta, start, extent, visible) {
        return Math.max(start, Math.min(start + Math.max(0, extent - visible), position - delta))
    }

    onWheel: (wheel) => {
        const f = root.flickable
        const lines = Qt.styleHints.wheelScrollLines * root.lineStep / 120
        const dy = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y * lines
        const dx = wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : wheel.angleDelta.x * lines
        const y = root.scrolled(f.contentY, dy, f.originY - f.topMargin, f.contentHeight + f.topMargin + f.bottomMargin, f.height)
        const x = root.scrolled(f.contentX, dx, f.originX - f.leftMargin, f.contentWidth + f.leftMargin + f.rightMargin, f.width)
        // At an end the wheel goes on to what holds the view.
        wheel.accepted = y !== f.contentY || x !== f.contentX
        if (f.flicking) f.cancelFlick()
        f.contentY = y
        f.contentX = x
    }
}
