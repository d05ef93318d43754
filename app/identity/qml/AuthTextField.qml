import QtQuick
import Brevlin.Frame
import Brevlin.Identity

// The text field of the compact auth forms: the shared field with an optional hint, and for
// code fields digits only.
AppTextField {
}
