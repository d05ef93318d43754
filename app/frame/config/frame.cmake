list(APPEND FRAME_SOURCES
  config/RemoteConfigEnvelope.h config/RemoteConfigEnvelope.cpp
  config/RemoteConfigRepository.h config/RemoteConfigRepository.cpp
  config/AppConfigController.h config/AppConfigController.cpp)
