list(APPEND FRAME_SOURCES
  startup/BackendAccess.h startup/StartupSeams.h startup/StartupSeams.cpp
  startup/AppVersion.h startup/AppVersion.cpp)
# The build's own version data stands in for the executable's version block.
set_source_files_properties(startup/AppVersion.cpp PROPERTIES
  COMPILE_DEFINITIONS "BREVLIN_PACKAGE_VERSION=\"${PROJECT_VERSION}+${BREVLIN_BUILD_NUMBER}\"")
