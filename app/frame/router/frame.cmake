# The router and its pages: each page on the stack is a RoutePage, shown by a ControllerScreen and
# driven by its ScreenController; the three know each other, so they live together.
list(APPEND FRAME_SOURCES
  router/RouteNames.h router/RouteParams.h router/RouteDefinition.h
  router/ScreenController.h router/ScreenController.cpp router/ControllerScreen.h router/ControllerScreen.cpp
  router/RoutePage.h router/RoutePage.cpp router/AppRouter.h router/AppRouter.cpp router/RouteOverlay.h)
list(APPEND FRAME_QML_FILES router/qml/AppNavigator.qml router/qml/PlaceholderPage.qml router/qml/EmptyPage.qml
  router/qml/RouteOverlayLayer.qml)
