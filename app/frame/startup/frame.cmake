list(APPEND FRAME_SOURCES
  startup/BackendAccess.h startup/StartupSeams.h startup/StartupSeams.cpp
  startup/AppVersion.h startup/AppVersion.cpp startup/BoundedProtectedStorage.h
  startup/StartUp.h startup/StartUp.cpp startup/FrameRegistrations.h startup/FrameRegistrations.cpp
  startup/AppRoot.h startup/AppRoot.cpp startup/AppGateBinding.h startup/AppGateBinding.cpp
  startup/GateScreenController.h)
# The build's own version data stands in for the executable's version block.
set_source_files_properties(startup/AppVersion.cpp PROPERTIES
  COMPILE_DEFINITIONS "BREVLIN_PACKAGE_VERSION=\"${PROJECT_VERSION}+${BREVLIN_BUILD_NUMBER}\"")
list(APPEND FRAME_QML_FILES startup/qml/HomeShellPage.qml startup/qml/GateScreenPage.qml
  startup/qml/StorageNoticeStrip.qml)
