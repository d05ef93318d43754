# The app gate: what the gate screen shows, its model and the dialog coordinator.
list(APPEND FRAME_SOURCES
  gate/GateState.h gate/GateState.cpp gate/GateContent.h gate/GateContent.cpp
  gate/GateModel.h gate/GateModel.cpp gate/AppGateHost.h gate/AppGateHost.cpp)
list(APPEND FRAME_QML_FILES gate/qml/GateScreen.qml)
