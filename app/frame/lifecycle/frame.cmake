list(APPEND FRAME_SOURCES
  lifecycle/AppLifecycle.h lifecycle/AppLifecycle.cpp
  lifecycle/ScreenController.h lifecycle/ScreenController.cpp
  lifecycle/ControllerScreen.h lifecycle/ControllerScreen.cpp)
