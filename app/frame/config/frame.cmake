list(APPEND FRAME_SOURCES
  config/RemoteConfigEnums.h
  config/RemoteConfigEnvelope.h config/RemoteConfigEnvelope.cpp
  config/RemoteConfigRepository.h config/RemoteConfigRepository.cpp
  config/AppConfigController.h config/AppConfigController.cpp)
