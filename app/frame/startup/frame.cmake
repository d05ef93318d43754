list(APPEND FRAME_SOURCES
  startup/BoundedProtectedStorage.h
  startup/StartUp.h startup/StartUp.cpp startup/FrameRegistrations.h startup/FrameRegistrations.cpp
  startup/AppRoot.h startup/AppRoot.cpp startup/AppGateBinding.h startup/AppGateBinding.cpp
  startup/GateScreenController.h)
list(APPEND FRAME_QML_FILES startup/qml/HomeShellPage.qml startup/qml/GateScreenPage.qml
  startup/qml/StorageNoticeStrip.qml)
