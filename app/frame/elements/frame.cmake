# The shared screen elements: tiles, buttons, rail, section elements, brand, placeholders,
# artwork and state views.
list(APPEND FRAME_SOURCES elements/Icons.h elements/Icons.cpp elements/ArtworkSizing.h elements/ArtworkSizing.cpp)
file(GLOB element_qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/elements/qml/*.qml)
list(SORT element_qml)
list(APPEND FRAME_QML_FILES ${element_qml})
list(APPEND FRAME_SHADERS elements/shaders/shimmer.frag elements/shaders/blur.frag)
foreach(asset icon_master.svg google_logo.svg tv_banner.png)
  set(asset_path ${CMAKE_CURRENT_SOURCE_DIR}/../../assets/branding/${asset})
  set_source_files_properties(${asset_path} PROPERTIES QT_RESOURCE_ALIAS branding/${asset})
  list(APPEND FRAME_RESOURCES ${asset_path})
endforeach()
