# Cross-built tests of the Windows program, included by runner/windows/CMakeLists.txt when
# BREVLIN_WINDOWS_TESTS is on, and run under wine by run-under-wine.sh. (Not a CMakeLists.txt:
# the Linux build takes every one of those below tests/.)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(tests_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(brevlin_standin_engine STATIC ${tests_dir}/StandInEngine.cpp ${tests_dir}/StandInEngine.h)
target_link_libraries(brevlin_standin_engine PUBLIC brevlin_runner_windows)

# The stand-in as the program loads it, kept apart from brevlin.exe so that only a test puts
# the two side by side.
add_library(brevlin_standin_engine_dll SHARED ${tests_dir}/StandInEngineDll.cpp)
target_link_libraries(brevlin_standin_engine_dll PRIVATE brevlin_standin_engine ole32)
set_target_properties(brevlin_standin_engine_dll PROPERTIES OUTPUT_NAME brevlin_engine PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/standin)

add_executable(runner_windows_test
  ${tests_dir}/CommandLineTest.cpp ${tests_dir}/Win32WindowTest.cpp ${tests_dir}/HostWindowTest.cpp
  ${tests_dir}/ProgramTest.cpp ${BREVLIN_RESOURCES})
target_link_libraries(runner_windows_test PRIVATE brevlin_standin_engine gtest_main version)
# Options are given by designated initialisers that name only what a case changes.
target_compile_options(runner_windows_test PRIVATE -Wno-missing-field-initializers)
target_compile_definitions(runner_windows_test PRIVATE BREVLIN_VERSION_TEXT="${BREVLIN_VERSION_TEXT}")
add_dependencies(runner_windows_test brevlin brevlin_standin_engine_dll)
