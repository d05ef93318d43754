# brevlin_include_root(<target> <PUBLIC|INTERFACE|PRIVATE> [HEADERS <file>...] [DIRS <dir>...])
# Gives a target an include root of its own: build/<preset>/include/<target>/ holds links to the
# target's headers (or folders) under their paths in the source tree, so "app/core/Result.h"
# resolves only for code that links the library owning it, and including a header of a library
# one does not link fails to compile. Paths are relative to the calling folder. The root is made
# afresh at every configure, so a header that moves away stops resolving at its old path.
function(brevlin_include_root target scope)
  cmake_parse_arguments(ARG "" "" "HEADERS;DIRS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(item ${ARG_HEADERS} ${ARG_DIRS})
    cmake_path(ABSOLUTE_PATH item BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE source)
    string(REGEX REPLACE "/$" "" source "${source}")
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH parent)
    file(MAKE_DIRECTORY ${root}/${parent})
    file(CREATE_LINK ${source} ${root}/${relative} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# brevlin_batch_sources(<target>): the target's sources compile as a few large units (a unity
# build), so a cold build reads Qt's, QCoro's and the standard library's headers, and makes their
# templates, once per batch rather than once per file.
# In a batch -Wsubobject-linkage is off, for its reports there are false. GCC spares the main file
# and takes any other for a header that other units may include too, and a batch includes every
# source. So it reports each coroutine whose frame holds a lambda or a type of an unnamed namespace
# (GCC 12 gives the frame, which no other unit can name, the linkage of a class of the namespace: a
# GCC bug) and each test whose fixture is in an unnamed namespace, while a batched source is still
# compiled in one unit only. What the warning is for, a header's class holding such a type, a
# build without batches (BREVLIN_UNITY_BUILD=OFF) still reports.
function(brevlin_batch_sources target)
  if(BREVLIN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BREVLIN_UNITY_BATCH_SIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# brevlin_precompile(<target> <library|test>): the target compiles against one precompiled header
# of the Qt, QCoro, JSON and standard headers most sources include (and GoogleTest's for tests),
# made once for the whole build instead of parsed again by every batch. GCC takes a precompiled
# header only when the macros it was made with are defined alike where it is used, so the header is
# made under Qt Core's definitions alone, which every target has, and names no header that tests
# a module's definition (QtTest does). The test kind is made apart because GoogleTest adds its own
# definition.
option(BREVLIN_PRECOMPILED_HEADERS "Compile against a precompiled header of the common headers" ON)
set(BREVLIN_PCH_HEADERS
  <algorithm> <chrono> <functional> <map> <memory> <optional> <set> <string> <variant> <vector>
  <QtCore/QAbstractListModel> <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QDebug> <QtCore/QHash>
  <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QJsonObject> <QtCore/QList> <QtCore/QMap>
  <QtCore/QObject> <QtCore/QPointer> <QtCore/QRegularExpression> <QtCore/QSet> <QtCore/QString>
  <QtCore/QStringList> <QtCore/QTimer> <QtCore/QUrl> <QtCore/QVariant> <QtCore/QVariantMap>
  <QtGui/QColor> <QtGui/QImage> <QtNetwork/QNetworkReply> <QtQml/QQmlEngine> <QtQml/qqmlregistration.h>
  <QtQuick/QQuickItem> <QCoro/QCoroTask> <nlohmann/json.hpp>)
set(BREVLIN_PCH_TEST_HEADERS
  <gtest/gtest.h> <gmock/gmock.h> <QtCore/QCoreApplication> <QtCore/QDir> <QtCore/QElapsedTimer>
  <QtCore/QFile> <QtCore/QProcess> <QtCore/QTemporaryDir> <QtNetwork/QTcpServer> <QtQml/QQmlComponent>
  <QtQml/QQmlContext>)
function(brevlin_precompile target kind)
  if(NOT BREVLIN_PRECOMPILED_HEADERS)
    return()
  endif()
  set(host brevlin_pch_${kind})
  if(NOT TARGET ${host})
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch/${host}.cpp CONTENT "// Only the precompiled header is made here.\n")
    add_library(${host} STATIC ${CMAKE_BINARY_DIR}/pch/${host}.cpp)
    target_link_libraries(${host} PRIVATE Qt6::Core)
    foreach(dependency Qt6::Gui Qt6::Network Qt6::Qml Qt6::Quick QCoro6::Core nlohmann_json::nlohmann_json)
      target_include_directories(${host} SYSTEM PRIVATE $<TARGET_PROPERTY:${dependency},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    set(headers ${BREVLIN_PCH_HEADERS})
    if(kind STREQUAL "test")
      target_link_libraries(${host} PRIVATE GTest::gtest GTest::gmock)
      list(APPEND headers ${BREVLIN_PCH_TEST_HEADERS})
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# brevlin_library(<name> SOURCES ... [DEPS ...])
# One static library per folder; the app shared library links every one registered here. A
# library of headers alone (a subsystem that so far has only its closed sets of values) is an
# interface library. Its include root holds the headers listed in SOURCES.
function(brevlin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(compiled ${ARG_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|c)$")
  set(headers ${ARG_SOURCES})
  list(FILTER headers INCLUDE REGEX "\\.h$")
  if(compiled)
    add_library(${name} STATIC ${ARG_SOURCES})
    brevlin_include_root(${name} PUBLIC HEADERS ${headers})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    brevlin_batch_sources(${name})
    brevlin_precompile(${name} library)
    if(BREVLIN_QML_BYTECODE_ONLY)
      set_target_properties(${name} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
    endif()
    set_property(GLOBAL APPEND PROPERTY BREVLIN_APP_LIBRARIES ${name})
  else()
    add_library(${name} INTERFACE ${ARG_SOURCES})
    brevlin_include_root(${name} INTERFACE HEADERS ${headers})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# brevlin_qml_plugin(<library> <plugin-class>): the library's QML module is imported by the app.
function(brevlin_qml_plugin library plugin)
  set_property(GLOBAL APPEND PROPERTY BREVLIN_APP_LIBRARIES ${library}plugin)
  set_property(GLOBAL APPEND PROPERTY BREVLIN_QML_PLUGINS ${plugin})
endfunction()

# AddressSanitizer checks every test for leaks (LeakSanitizer) and for one definition held by two
# libraries (ODR). Leaks inside system libraries are suppressed by name in cmake/lsan.supp. Four
# tests keep the leak check off, for these reasons:
#   frame_services_test, backend_test  some of their cases leave a coroutine waiting for ever on
#       purpose (on a protected store or a backend that never answers), and its frame and what it
#       holds are never freed. The program's own leaks these tests showed are mended; what
#       remains is what those cases test.
#   runner_test, player_video_test, player_screen_ui_test, frame_effects_test  the software
#       OpenGL driver (Mesa's swrast_dri.so) is unloaded before LeakSanitizer reports, so the bytes
#       it keeps belong to no module a suppression could name.
# frame_look_test, browse_pages_test and accounts_screens_test unwind every allocation in full
# (slower), so that the suppression of Qt's Repeater sees the Qt frames.
set(BREVLIN_TESTS_WITHOUT_LEAK_CHECK frame_services_test backend_test runner_test player_video_test player_screen_ui_test
    frame_effects_test)
set(BREVLIN_TESTS_WITH_FULL_UNWIND frame_look_test browse_pages_test accounts_screens_test)

# brevlin_test(<name> SOURCES ... DEPS ... [LABELS ...] [TIMEOUT <seconds>] [SHARDS <n>] [CASES <filter> ...]
#              [ENTRIES <entry> <filter> ...] [SHARDED_ENTRIES <entry> <n> <filter> ...])
# Tests link the static libraries directly and include their headers through them; the tests'
# own folders come with brevlin_testsupport. Each test binary is one CTest entry; with SHARDS n
# it is n entries <name>_shard1 .. <name>_shard<n> that each run their share of its cases
# (GoogleTest's own sharding), and with CASES one entry for each GoogleTest filter
# (<name>.<filter>), so that CTest runs a long program's cases side by side. With ENTRIES one
# program holds the tests of an area and each pair is an entry of its own name that runs the
# cases its filter selects; SHARDED_ENTRIES makes n entries <entry>_shard1 .. <entry>_shard<n>
# that share a filter's cases out. Linking a sanitized program that holds most of the program
# costs about as much as compiling a library, so an area links once. The entries' filters must
# select every case once, which the <name>_entries test checks. <name>_TESTS lists the entries
# for properties the caller adds.
function(brevlin_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;SHARDS" "SOURCES;DEPS;LABELS;CASES;ENTRIES;SHARDED_ENTRIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} brevlin_testsupport GTest::gtest GTest::gmock)
  brevlin_batch_sources(${name})
  brevlin_precompile(${name} test)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  brevlin_test_environment(${name} environment)
  set(tests "")
  if(ARG_SHARDS)
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      add_test(NAME ${name}_shard${number} COMMAND ${name})
      set_tests_properties(${name}_shard${number} PROPERTIES
        ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
      list(APPEND tests ${name}_shard${number})
    endforeach()
  elseif(ARG_CASES)
    foreach(case ${ARG_CASES})
      add_test(NAME ${name}.${case} COMMAND ${name} --gtest_filter=${case})
      list(APPEND tests ${name}.${case})
    endforeach()
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT "${environment}")
  elseif(ARG_ENTRIES OR ARG_SHARDED_ENTRIES)
    set(filters "")
    while(ARG_ENTRIES)
      list(POP_FRONT ARG_ENTRIES entry filter)
      add_test(NAME ${entry} COMMAND ${name} --gtest_filter=${filter})
      brevlin_test_environment(${entry} entry_environment)
      set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${entry_environment}")
      list(APPEND tests ${entry})
      list(APPEND filters ${filter})
    endwhile()
    while(ARG_SHARDED_ENTRIES)
      list(POP_FRONT ARG_SHARDED_ENTRIES entry shards filter)
      brevlin_test_environment(${entry} entry_environment)
      math(EXPR last "${shards} - 1")
      foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        add_test(NAME ${entry}_shard${number} COMMAND ${name} --gtest_filter=${filter})
        set_tests_properties(${entry}_shard${number} PROPERTIES
          ENVIRONMENT "${entry_environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
        list(APPEND tests ${entry}_shard${number})
      endforeach()
      list(APPEND filters ${filter})
    endwhile()
    add_test(NAME ${name}_entries
      COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/check-test-entries.sh $<TARGET_FILE:${name}> ${filters})
    set_tests_properties(${name}_entries PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 120)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    set(tests ${name})
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  set(${name}_TESTS ${tests} PARENT_SCOPE)
endfunction()

# brevlin_test_environment(<entry> <variable>): what a test entry runs with; the sanitizer's
# options follow the entry's name (see the lists above).
function(brevlin_test_environment entry variable)
  set(asan "detect_odr_violation=2:detect_leaks=1")
  if(entry IN_LIST BREVLIN_TESTS_WITHOUT_LEAK_CHECK)
    set(asan "detect_odr_violation=2:detect_leaks=0")
  endif()
  if(entry IN_LIST BREVLIN_TESTS_WITH_FULL_UNWIND)
    string(APPEND asan ":fast_unwind_on_malloc=0")
  endif()
  set(${variable} "QT_QPA_PLATFORM=offscreen;BREVLIN_SOURCE_DIR=${PROJECT_SOURCE_DIR};BREVLIN_BUILD_DIR=${CMAKE_BINARY_DIR};ASAN_OPTIONS=${asan};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0" PARENT_SCOPE)
endfunction()
