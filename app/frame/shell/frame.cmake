# The shells, their sections, the locale rebuild scope and the texts helper.
list(APPEND FRAME_SOURCES
  shell/LocaleRebuildScope.h shell/LocaleRebuildScope.cpp shell/Texts.h shell/Texts.cpp
  shell/DateSkeleton.h shell/DateSkeleton.cpp
  shell/DesktopTab.h shell/HomeSection.h shell/HomeSection.cpp shell/HomeSectionList.h shell/HomeSectionList.cpp
  shell/HomeShellModel.h shell/HomeShellModel.cpp)
list(APPEND FRAME_QML_FILES
  shell/qml/TopBarTab.qml shell/qml/SettingsIconButton.qml shell/qml/DesktopTopBar.qml
  shell/qml/DesktopSearchField.qml shell/qml/DesktopShell.qml shell/qml/CompactHomeShell.qml)
# Dates on screen follow ICU's skeletons.
find_package(ICU REQUIRED COMPONENTS i18n uc)
list(APPEND FRAME_DEPS ICU::i18n ICU::uc)
