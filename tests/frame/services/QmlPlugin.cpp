// The frame's QML module is a static plug-in: tests that load its QML import it here.
#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(Brevlin_FramePlugin)
