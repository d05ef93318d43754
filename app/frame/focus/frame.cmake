# Remote-control focus navigation: the controller and its QML scope and items.
list(APPEND FRAME_SOURCES
  focus/TvFocusController.h focus/TvFocusController.cpp focus/TvFocusScope.h focus/TvFocusScope.cpp
  focus/TvFocusRouteObserver.h focus/TvFocusRouteObserver.cpp)
