# The shared screen elements: tiles, buttons, rail, section elements, brand, placeholders,
# artwork and state views.
list(APPEND FRAME_SOURCES elements/Icons.h elements/Icons.cpp)
list(APPEND FRAME_QML_FILES
  elements/qml/Icon.qml elements/qml/PlainText.qml elements/qml/FocusableTapTarget.qml
  elements/qml/CircularProgress.qml elements/qml/ActionButton.qml elements/qml/ProgressBar.qml
  elements/qml/BrandLogo.qml elements/qml/BrandHeader.qml elements/qml/SectionTitle.qml
  elements/qml/SkeletonBlock.qml elements/qml/InfoRow.qml elements/qml/SettingsSectionCard.qml
  elements/qml/EmptyStateView.qml elements/qml/ErrorStateView.qml
  elements/qml/TvPillButton.qml elements/qml/TvDangerPillButton.qml elements/qml/ThemeButton.qml
  elements/qml/CenteredScrollColumn.qml)
set(brand_mark ${CMAKE_CURRENT_SOURCE_DIR}/../../assets/branding/icon_master.svg)
set_source_files_properties(${brand_mark} PROPERTIES QT_RESOURCE_ALIAS branding/icon_master.svg)
list(APPEND FRAME_RESOURCES ${brand_mark})
