list(APPEND FRAME_SOURCES startup/BackendAccess.h)
