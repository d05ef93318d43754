# Dialogs and toasts: the presenter, the toast host, the shared flows and their QML layers.
list(APPEND FRAME_SOURCES
  dialogs/DialogPresenter.h dialogs/DialogPresenter.cpp dialogs/ToastHost.h dialogs/ToastHost.cpp
  dialogs/DialogFlows.h dialogs/DialogFlows.cpp)
list(APPEND FRAME_QML_FILES dialogs/qml/AlertDialog.qml dialogs/qml/DialogLayer.qml dialogs/qml/ToastLayer.qml)
