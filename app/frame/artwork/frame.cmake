list(APPEND FRAME_SOURCES
  artwork/ArtworkCache.h artwork/ArtworkCache.cpp
  artwork/ArtworkImageProvider.h artwork/ArtworkImageProvider.cpp
  artwork/CacheSettingsController.h artwork/CacheSettingsController.cpp)
