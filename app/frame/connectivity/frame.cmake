list(APPEND FRAME_SOURCES
  connectivity/ReachabilityProbe.h connectivity/ReachabilityProbe.cpp
  connectivity/NetworkInterfaces.h connectivity/NetworkInterfaces.cpp
  connectivity/ConnectivityMonitor.h connectivity/ConnectivityMonitor.cpp
  connectivity/ConnectivityController.h connectivity/ConnectivityController.cpp)
list(APPEND FRAME_QML_FILES connectivity/qml/OfflineBanner.qml)
