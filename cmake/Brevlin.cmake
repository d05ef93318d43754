# brevlin_library(<name> SOURCES ... [DEPS ...])
# One static library per folder; the app shared library links every one registered here. A
# library of headers alone (a subsystem that so far has only its closed sets of values) is an
# interface library.
function(brevlin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(compiled ${ARG_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|c)$")
  if(compiled)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY BREVLIN_APP_LIBRARIES ${name})
  else()
    add_library(${name} INTERFACE ${ARG_SOURCES})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# brevlin_qml_plugin(<library> <plugin-class>): the library's QML module is imported by the app.
function(brevlin_qml_plugin library plugin)
  set_property(GLOBAL APPEND PROPERTY BREVLIN_APP_LIBRARIES ${library}plugin)
  set_property(GLOBAL APPEND PROPERTY BREVLIN_QML_PLUGINS ${plugin})
endfunction()

# brevlin_test(<name> SOURCES ... DEPS ... [LABELS ...] [XVFB])
# Tests link the static libraries directly; each test binary is one CTest entry.
function(brevlin_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} brevlin_testsupport GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;BREVLIN_SOURCE_DIR=${PROJECT_SOURCE_DIR};BREVLIN_BUILD_DIR=${CMAKE_BINARY_DIR};ASAN_OPTIONS=detect_leaks=0:detect_odr_violation=0")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
