list(APPEND FRAME_SOURCES
  analytics/AnalyticsProfile.h analytics/AnalyticsProfile.cpp
  analytics/AnalyticsStores.h analytics/AnalyticsStores.cpp
  analytics/AnalyticsService.h analytics/AnalyticsService.cpp
  analytics/AppLifecycleObserver.h analytics/AppLifecycleObserver.cpp
  analytics/ScreenTimeObserver.h analytics/ScreenTimeObserver.cpp
  analytics/AnalyticsConsentController.h analytics/AnalyticsConsentController.cpp)
