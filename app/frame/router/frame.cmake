list(APPEND FRAME_SOURCES
  router/RouteNames.h router/RouteParams.h router/RouteDefinition.h
  router/RoutePage.h router/RoutePage.cpp router/AppRouter.h router/AppRouter.cpp)
list(APPEND FRAME_QML_FILES router/qml/AppNavigator.qml router/qml/PlaceholderPage.qml router/qml/EmptyPage.qml)
