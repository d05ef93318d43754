list(APPEND FRAME_SOURCES config/FeatureFlags.h config/FeatureFlags.cpp)
