import QtQuick
import Brevlin.Frame

// The pill in the error colours, with an icon and without autofocus.
TvPillButton {
    danger: true
}
