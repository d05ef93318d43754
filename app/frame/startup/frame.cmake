list(APPEND FRAME_SOURCES startup/BackendAccess.h startup/StartupSeams.h startup/StartupSeams.cpp)
