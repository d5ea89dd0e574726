# One folder per subsystem, declared by the folder's own CMakeLists.txt:
#   F/*.cpp          -> static core library zub_F (never includes Qt), with F/T/*.cpp of each
#                       topic folder T the folder names (TOPICS)
#   F/ui/*.cpp       -> static Qt library zub_F_ui, with F/ui/T/*.cpp of each ui topic folder T
#                       (UI_TOPICS)
#   F/testing/*.cpp  -> static test-only library zub_F_testing (stand-ins the tests share);
#                       F/testing/*.h without a .cpp are fixtures the tests include
#   F/tests/*.cpp    -> GoogleTest executable F_tests (core only)
#   F/tests/ui/*.cpp -> GoogleTest executable F_ui_tests (offscreen Qt)
#   F/bench/*.cpp    -> one Google Benchmark executable per file
#
# The subsystems are declared lowest first (ZUB_LAYERS in the top CMakeLists.txt, the order of
# the README's layout table). Each folder names what its libraries call:
#
#   zub_subsystem(F
#     TOPICS folders...        sub-folders of F whose sources join the core library (F/T/*.cpp)
#     UI_TOPICS folders...     sub-folders of F/ui whose sources join the ui library (F/ui/T/*.cpp)
#     USES folders...          core libraries of lower folders the core library calls
#     PACKAGES targets...      external packages the core library calls
#     UI_USES folders...       lower folders whose ui library (or core library, where the folder
#                              has no ui library) the ui library calls beyond what its own core
#                              library uses
#     UI_PACKAGES targets...   external packages the ui library calls (Qt6::Widgets always)
#     TEST_USES folders...     lower folders the tests call beyond what their library uses
#     TEST_PACKAGES targets... external packages only the tests call)
#
# A folder named that is not declared yet (a folder above F, or F itself) stops the configure
# step, and a library links nothing it does not name: a call against the order, or a call into a
# folder the list leaves out, finds no definition and fails the link. scripts/check-layers checks
# the includes against the same order. Calls upward go through the lower library's interfaces
# (the UI bridge, the view interface, registered participants), never by name.

# Tests write settings, desktop entries and internal projects: give them folders of their own
# inside the build tree so a developer's own are never touched.
# (cmake/TestHome.cpp gives each test process a folder there, run-<pid>, and points
# XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, TMPDIR and HOME into it
# before any test runs.)
set(ZUB_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)

# What every test runs with. A sanitizer build reports leaks, except those of the audio
# libraries listed in cmake/lsan.supp (PortAudio's JACK ring buffer and the like); its
# undefined behaviour stops the test (-fno-sanitize-recover). Each variable is a property
# of its own: gtest_discover_tests would split a list of them into property names.
set(ZUB_TEST_PROPS ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
if(ZUB_SANITIZE)
  list(APPEND ZUB_TEST_PROPS ENVIRONMENT_MODIFICATION
       "LSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
endif()

set_property(GLOBAL PROPERTY ZUB_CORE_LIBS "")
set_property(GLOBAL PROPERTY ZUB_UI_LIBS "")
set_property(GLOBAL PROPERTY ZUB_TESTING_LIBS "")
set_property(GLOBAL PROPERTY ZUB_TEST_DIRS "")

# Precompiled headers. The Qt ui libraries share one set of Qt and standard headers, the test
# executables one with GoogleTest besides (the heaviest headers of each kind, counted over the
# sources; none of our own headers, so editing one never rebuilds a precompiled header). The first
# target of a kind builds it and the others reuse it (REUSE_FROM): their compile flags match.
set(ZUB_PCH_STD <algorithm> <cmath> <cstdint> <cstdio> <cstring> <functional> <map> <memory> <string>
    <vector>)
set(ZUB_PCH_QT ${ZUB_PCH_STD} <QAction> <QApplication> <QColor> <QDialog> <QFont> <QImage> <QLabel>
    <QMainWindow> <QMdiArea> <QMdiSubWindow> <QMenu> <QPainter> <QPen> <QStatusBar> <QString>
    <QStringList> <QTimer> <QToolBar> <QWidget>)
set(ZUB_PCH_TEST <gtest/gtest.h> ${ZUB_PCH_STD} <deque> <filesystem> <fstream>)
set(ZUB_PCH_UI_TEST <gtest/gtest.h> ${ZUB_PCH_QT} <QAbstractButton> <QLineEdit> <QTest> <filesystem>
    <fstream>)
option(ZUB_PCH "Precompiled headers for the Qt libraries and the tests" ON)
# A test executable compiles its sources in batches of eight, one compiler run a batch: most of a
# test file's compile time went into loading the precompiled header, so a batch pays for it once.
# A batch is one translation unit: names of two test files' anonymous namespaces must differ, and
# the dialog-driving helpers they share live in platform/testing/ui/DialogDriving.h.
option(ZUB_UNITY_TESTS "Compile the test sources in batches (unity build)" ON)

# The targets of the named folders: their ui library when `prefer_ui` and one exists, else their
# core library. A folder that is not declared yet is above `self` in the order (or unknown).
function(zub_resolve out self prefer_ui)
  set(result "")
  foreach(f ${ARGN})
    get_property(declared GLOBAL PROPERTY ZUB_DECLARED_${f} SET)
    if(NOT declared OR f STREQUAL self)
      message(FATAL_ERROR "${self} may not use ${f}: not below ${self} in the library order")
    endif()
    get_property(core GLOBAL PROPERTY ZUB_CORE_OF_${f})
    get_property(ui GLOBAL PROPERTY ZUB_UI_OF_${f})
    if(prefer_ui AND ui)
      list(APPEND result ${ui})
    elseif(core)
      list(APPEND result ${core})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(zub_subsystem name)
  cmake_parse_arguments(Z "" "" "TOPICS;UI_TOPICS;USES;PACKAGES;UI_USES;UI_PACKAGES;TEST_USES;TEST_PACKAGES" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/${name})
  zub_resolve(uses ${name} FALSE ${Z_USES})
  zub_resolve(ui_uses ${name} TRUE ${Z_UI_USES})
  zub_resolve(test_uses ${name} FALSE ${Z_TEST_USES})
  zub_resolve(test_ui_uses ${name} TRUE ${Z_TEST_USES})
  set(core "")
  set(ui "")
  set(testing "")

  set(core_globs ${dir}/*.cpp ${dir}/*.c)
  set(core_hdr_globs ${dir}/*.h)
  foreach(topic ${Z_TOPICS})
    if(topic MATCHES "^(ui|tests|testing|bench|fuzz)$" OR NOT IS_DIRECTORY ${dir}/${topic})
      message(FATAL_ERROR "${name}: ${topic} is not a topic folder of ${name}")
    endif()
    list(APPEND core_globs ${dir}/${topic}/*.cpp ${dir}/${topic}/*.c)
    list(APPEND core_hdr_globs ${dir}/${topic}/*.h)
  endforeach()
  file(GLOB core_src CONFIGURE_DEPENDS ${core_globs})
  file(GLOB core_hdr CONFIGURE_DEPENDS ${core_hdr_globs})
  if(core_src)
    add_library(zub_${name} STATIC ${core_src} ${core_hdr})
    # The packages are private: no header of ours includes theirs, so their compile flags
    # (RtMidi's API macros, PortAudio's -pthread) stay inside the library and every target above
    # compiles with the same flags (a precompiled header needs that); a static library still
    # hands them on to the link.
    target_link_libraries(zub_${name} PUBLIC ${uses} PRIVATE ${Z_PACKAGES})
    set_property(GLOBAL APPEND PROPERTY ZUB_CORE_LIBS zub_${name})
    set(core zub_${name})
  endif()
  set(ui_globs ${dir}/ui/*.cpp)
  set(ui_hdr_globs ${dir}/ui/*.h)
  foreach(topic ${Z_UI_TOPICS})
    if(topic MATCHES "^(tests|testing|bench|fuzz)$" OR NOT IS_DIRECTORY ${dir}/ui/${topic})
      message(FATAL_ERROR "${name}: ${topic} is not a topic folder of ${name}/ui")
    endif()
    list(APPEND ui_globs ${dir}/ui/${topic}/*.cpp)
    list(APPEND ui_hdr_globs ${dir}/ui/${topic}/*.h)
  endforeach()
  file(GLOB ui_src CONFIGURE_DEPENDS ${ui_globs})
  file(GLOB ui_hdr CONFIGURE_DEPENDS ${ui_hdr_globs})
  if(ui_src)
    add_library(zub_${name}_ui STATIC ${ui_src} ${ui_hdr})
    set_target_properties(zub_${name}_ui PROPERTIES AUTOMOC ON AUTORCC ON)
    target_link_libraries(zub_${name}_ui PUBLIC ${core} ${ui_uses} Qt6::Widgets PRIVATE ${Z_UI_PACKAGES})
    zub_precompile(zub_${name}_ui QT)
    set_property(GLOBAL APPEND PROPERTY ZUB_UI_LIBS zub_${name}_ui)
    set(ui zub_${name}_ui)
  endif()
  file(GLOB testing_src CONFIGURE_DEPENDS ${dir}/testing/*.cpp)
  file(GLOB testing_hdr CONFIGURE_DEPENDS ${dir}/testing/*.h)
  if(testing_src AND ZUB_BUILD_TESTS)
    add_library(zub_${name}_testing STATIC ${testing_src} ${testing_hdr})
    target_link_libraries(zub_${name}_testing PUBLIC ${core} ${uses})
    set_property(GLOBAL APPEND PROPERTY ZUB_TESTING_LIBS zub_${name}_testing)
    set(testing zub_${name}_testing)
  endif()

  set_property(GLOBAL PROPERTY ZUB_DECLARED_${name} TRUE)
  set_property(GLOBAL PROPERTY ZUB_CORE_OF_${name} ${core})
  set_property(GLOBAL PROPERTY ZUB_UI_OF_${name} ${ui})
  set_property(GLOBAL PROPERTY ZUB_TESTING_OF_${name} ${testing})
  # What this folder's tests and benchmarks link besides its own libraries.
  set_property(GLOBAL PROPERTY ZUB_TEST_USES_OF_${name} ${test_uses})
  set_property(GLOBAL PROPERTY ZUB_TEST_UI_USES_OF_${name} ${test_ui_uses})
  set_property(GLOBAL PROPERTY ZUB_TEST_PACKAGES_OF_${name} ${Z_TEST_PACKAGES})
  set_property(GLOBAL APPEND PROPERTY ZUB_TEST_DIRS ${name})
endfunction()

# Precompiled headers of `kind` (QT, CORE_TEST, UI_TEST) for a target. The first target of a
# kind builds them, the others reuse its file: a reusing target must have the same compile
# options, which every target here has.
function(zub_precompile target kind)
  if(NOT ZUB_PCH)
    return()
  endif()
  get_property(first GLOBAL PROPERTY ZUB_PCH_FIRST_${kind})
  if(first)
    target_precompile_headers(${target} REUSE_FROM ${first})
    return()
  endif()
  if(kind STREQUAL "QT")
    target_precompile_headers(${target} PRIVATE ${ZUB_PCH_QT})
  elseif(kind STREQUAL "UI_TEST")
    target_precompile_headers(${target} PRIVATE ${ZUB_PCH_UI_TEST})
  else()
    target_precompile_headers(${target} PRIVATE ${ZUB_PCH_TEST})
  endif()
  set_property(GLOBAL PROPERTY ZUB_PCH_FIRST_${kind} ${target})
endfunction()

# What `target` links to use the libraries of subsystem `name` and of every subsystem below it
# (CORE_ONLY: without Qt; TESTING: with the test-only libraries). The program and the fuzz
# targets link this way: they take part in every library.
function(zub_link_layer target name)
  cmake_parse_arguments(Z "CORE_ONLY;TESTING" "" "" ${ARGN})
  get_property(order GLOBAL PROPERTY ZUB_TEST_DIRS)
  set(cores "")
  set(uis "")
  set(testings "")
  foreach(f ${order})
    get_property(c GLOBAL PROPERTY ZUB_CORE_OF_${f})
    get_property(u GLOBAL PROPERTY ZUB_UI_OF_${f})
    get_property(t GLOBAL PROPERTY ZUB_TESTING_OF_${f})
    list(APPEND cores ${c})
    list(APPEND uis ${u})
    list(APPEND testings ${t})
    if(f STREQUAL name)
      break()
    endif()
  endforeach()
  if(Z_TESTING)
    target_link_libraries(${target} PRIVATE ${testings})
  endif()
  if(NOT Z_CORE_ONLY)
    target_link_libraries(${target} PRIVATE ${uis} Qt6::Widgets)
  endif()
  target_link_libraries(${target} PRIVATE ${cores})
endfunction()

# The libraries a test or benchmark of folder `name` links: the folder's own (ui: its ui library,
# else its core library), the shared test-only libraries of the folders below, and what the
# folder's TEST_USES and TEST_PACKAGES name.
function(zub_link_tests target name ui)
  get_property(core GLOBAL PROPERTY ZUB_CORE_OF_${name})
  get_property(uilib GLOBAL PROPERTY ZUB_UI_OF_${name})
  get_property(testings GLOBAL PROPERTY ZUB_TESTING_LIBS)
  get_property(packages GLOBAL PROPERTY ZUB_TEST_PACKAGES_OF_${name})
  if(ui)
    get_property(uses GLOBAL PROPERTY ZUB_TEST_UI_USES_OF_${name})
    if(uilib)
      set(core ${uilib})
    endif()
    target_link_libraries(${target} PRIVATE Qt6::Widgets)
  else()
    get_property(uses GLOBAL PROPERTY ZUB_TEST_USES_OF_${name})
  endif()
  # Test-only libraries of the folders up to this one (those above would not link).
  set(own_testing "")
  get_property(order GLOBAL PROPERTY ZUB_TEST_DIRS)
  foreach(f ${order})
    get_property(t GLOBAL PROPERTY ZUB_TESTING_OF_${f})
    list(APPEND own_testing ${t})
    if(f STREQUAL name)
      break()
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE ${own_testing} ${core} ${uses} ${packages})
endfunction()

# The tests' own sources are optimised for debugging: most of their compile time went into
# optimising GoogleTest's expanded assertions, while the libraries they test keep the build's
# optimisation. (Benchmarks keep it too.)
set(ZUB_TEST_OPT $<$<NOT:$<CONFIG:Debug>>:-Og>)

# The objects compiled with the developers' checks (ZUB_CHECKS, platform/DebugCheck.h) that a
# test executable of folder `name` links in place of the library's own: an object given on the
# link line defines its symbols before the library's archive is searched, so the archive's
# unchecked copy of the same source is never taken. The platform's tests link no store.
function(zub_link_checked target name)
  get_property(objects GLOBAL PROPERTY ZUB_CHECKED_OBJECTS)
  if(name STREQUAL "platform")
    return()
  endif()
  foreach(o ${objects})
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${o}>)
  endforeach()
endfunction()

function(zub_finish_tests)
  get_property(dirs GLOBAL PROPERTY ZUB_TEST_DIRS)
  foreach(name ${dirs})
    set(dir ${CMAKE_SOURCE_DIR}/${name})
    if(ZUB_BUILD_TESTS)
      file(GLOB t_src CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
      if(t_src)
        add_executable(${name}_tests ${t_src} ${CMAKE_SOURCE_DIR}/cmake/TestHome.cpp)
        if(name STREQUAL "app")
          # The program's tests link what the program links: every library.
          zub_link_layer(app_tests shell CORE_ONLY TESTING)
        else()
          zub_link_tests(${name}_tests ${name} FALSE)
        endif()
        target_link_libraries(${name}_tests PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
        zub_link_checked(${name}_tests ${name})
        target_compile_options(${name}_tests PRIVATE ${ZUB_TEST_OPT})
        set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ${ZUB_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
        zub_precompile(${name}_tests CORE_TEST)
        set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${name})
        # NO_PRETTY_VALUES: a case's name is its own (or its index), never the printed value,
        # which for a record is its bytes, pointers included, and changes with every build.
        gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
          PROPERTIES ${ZUB_TEST_PROPS} TIMEOUT 300)
      endif()
      file(GLOB tu_src CONFIGURE_DEPENDS ${dir}/tests/ui/*.cpp)
      if(tu_src)
        add_executable(${name}_ui_tests ${tu_src} ${CMAKE_SOURCE_DIR}/cmake/TestHome.cpp)
        set_target_properties(${name}_ui_tests PROPERTIES AUTOMOC ON
          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${name})
        if(name STREQUAL "app")
          zub_link_layer(app_ui_tests shell TESTING)
          # The program's path comes in a generated header, so these tests compile with the
          # same flags as the others and share their precompiled header.
          file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/ProgramPath.h
            CONTENT "#pragma once\n#define ZUB_PROGRAM_PATH \"$<TARGET_FILE:zubrano>\"\n#define ZUB_BUILD_DIR \"${CMAKE_BINARY_DIR}\"\n")
          add_dependencies(app_ui_tests zubrano)
        else()
          zub_link_tests(${name}_ui_tests ${name} TRUE)
        endif()
        zub_precompile(${name}_ui_tests UI_TEST)
        target_link_libraries(${name}_ui_tests PRIVATE GTest::gtest GTest::gmock Qt6::Test)
        zub_link_checked(${name}_ui_tests ${name})
        target_compile_options(${name}_ui_tests PRIVATE ${ZUB_TEST_OPT})
        set_target_properties(${name}_ui_tests PROPERTIES UNITY_BUILD ${ZUB_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
        # GUI tests bring their own main (a QApplication must exist before any widget).
        file(GLOB has_main ${dir}/tests/ui/main.cpp)
        if(NOT has_main)
          target_sources(${name}_ui_tests PRIVATE ${CMAKE_SOURCE_DIR}/cmake/QtTestMain.cpp)
        endif()
        gtest_discover_tests(${name}_ui_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
          PROPERTIES ${ZUB_TEST_PROPS} TIMEOUT 300)
      endif()
    endif()
    if(ZUB_BUILD_BENCH)
      file(GLOB b_src CONFIGURE_DEPENDS ${dir}/bench/*.cpp)
      foreach(b ${b_src})
        get_filename_component(bn ${b} NAME_WE)
        add_executable(${name}_bench_${bn} ${b})
        # A benchmark named ...Ui measures the GUI side and links the Qt libraries too.
        if(name STREQUAL "app")
          # The program's benchmarks link what the program links: every library.
          zub_link_layer(${name}_bench_${bn} shell TESTING)
        elseif(bn MATCHES "Ui$")
          zub_link_tests(${name}_bench_${bn} ${name} TRUE)
        else()
          zub_link_tests(${name}_bench_${bn} ${name} FALSE)
        endif()
        target_link_libraries(${name}_bench_${bn} PRIVATE benchmark::benchmark)
        # The program's benchmarks start it wired as it runs.
        if(name STREQUAL "app")
          target_sources(${name}_bench_${bn} PRIVATE ${CMAKE_SOURCE_DIR}/app/Wiring.cpp)
        endif()
        set_target_properties(${name}_bench_${bn} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${name})
      endforeach()
    endif()
  endforeach()
endfunction()
