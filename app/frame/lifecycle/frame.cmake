# The program's lifecycle (resumed, inactive, hidden, paused, detached) as one observable state.
list(APPEND FRAME_SOURCES lifecycle/AppLifecycle.h lifecycle/AppLifecycle.cpp)
