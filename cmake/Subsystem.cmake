# One folder per subsystem:
#   F/*.cpp          -> static core library zub_F (never includes Qt)
#   F/ui/*.cpp       -> static Qt library zub_F_ui
#   F/testing/*.cpp  -> static test-only library zub_F_testing (stand-ins the tests share)
#   F/tests/*.cpp    -> GoogleTest executable F_tests (core only)
#   F/tests/ui/*.cpp -> GoogleTest executable F_ui_tests (offscreen Qt)
#   F/bench/*.cpp    -> one Google Benchmark executable per file
#
# The subsystems are declared lowest first (ZUB_LAYERS in the top CMakeLists.txt, the order of
# the README's layout table). Each core library links the core library just below it, each ui
# library its own core library and the ui library just below it, so a library reaches exactly
# the libraries below it: a call against the order finds no definition and fails the link.
# Calls upward go through the hook records of the lower library, installed by app/.
# scripts/check-layers checks the includes against the same order.

# Tests write settings, desktop entries and internal projects: give them folders of their own
# inside the build tree so a developer's own are never touched.
# (cmake/TestHome.cpp points XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and TMPDIR there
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
set_property(GLOBAL PROPERTY ZUB_TEST_DIRS "")
# The highest core, ui and test-only libraries declared so far.
set_property(GLOBAL PROPERTY ZUB_TOP_CORE "")
set_property(GLOBAL PROPERTY ZUB_TOP_UI "")
set_property(GLOBAL PROPERTY ZUB_TOP_TESTING "")

function(zub_subsystem name)
  set(dir ${CMAKE_SOURCE_DIR}/${name})
  get_property(below_core GLOBAL PROPERTY ZUB_TOP_CORE)
  get_property(below_ui GLOBAL PROPERTY ZUB_TOP_UI)
  get_property(below_testing GLOBAL PROPERTY ZUB_TOP_TESTING)
  set(core ${below_core})
  set(ui ${below_ui})
  set(testing ${below_testing})

  file(GLOB core_src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  file(GLOB core_hdr CONFIGURE_DEPENDS ${dir}/*.h)
  if(core_src)
    add_library(zub_${name} STATIC ${core_src} ${core_hdr})
    target_link_libraries(zub_${name} PUBLIC ${below_core} zub_external)
    set_property(GLOBAL APPEND PROPERTY ZUB_CORE_LIBS zub_${name})
    set(core zub_${name})
  endif()
  file(GLOB ui_src CONFIGURE_DEPENDS ${dir}/ui/*.cpp)
  file(GLOB ui_hdr CONFIGURE_DEPENDS ${dir}/ui/*.h)
  if(ui_src)
    add_library(zub_${name}_ui STATIC ${ui_src} ${ui_hdr})
    set_target_properties(zub_${name}_ui PROPERTIES AUTOMOC ON AUTORCC ON)
    target_link_libraries(zub_${name}_ui PUBLIC ${core} ${below_ui} Qt6::Widgets zub_external)
    set(ui zub_${name}_ui)
  endif()
  file(GLOB testing_src CONFIGURE_DEPENDS ${dir}/testing/*.cpp)
  file(GLOB testing_hdr CONFIGURE_DEPENDS ${dir}/testing/*.h)
  if(testing_src AND ZUB_BUILD_TESTS)
    add_library(zub_${name}_testing STATIC ${testing_src} ${testing_hdr})
    target_link_libraries(zub_${name}_testing PUBLIC ${core} ${below_testing})
    set(testing zub_${name}_testing)
  endif()

  set_property(GLOBAL PROPERTY ZUB_TOP_CORE ${core})
  set_property(GLOBAL PROPERTY ZUB_TOP_UI ${ui})
  set_property(GLOBAL PROPERTY ZUB_TOP_TESTING ${testing})
  # What this folder's tests, benchmarks and executables link: its own libraries and, through
  # them, every library below.
  set_property(GLOBAL PROPERTY ZUB_CORE_OF_${name} ${core})
  set_property(GLOBAL PROPERTY ZUB_UI_OF_${name} ${ui})
  set_property(GLOBAL PROPERTY ZUB_TESTING_OF_${name} ${testing})
  set_property(GLOBAL APPEND PROPERTY ZUB_TEST_DIRS ${name})
endfunction()

# The libraries of subsystem `name` and everything below it (CORE_ONLY: without Qt).
function(zub_link_layer target name)
  cmake_parse_arguments(Z "CORE_ONLY;TESTING" "" "" ${ARGN})
  get_property(core GLOBAL PROPERTY ZUB_CORE_OF_${name})
  get_property(ui GLOBAL PROPERTY ZUB_UI_OF_${name})
  get_property(testing GLOBAL PROPERTY ZUB_TESTING_OF_${name})
  if(Z_TESTING AND testing)
    target_link_libraries(${target} PRIVATE ${testing})
  endif()
  if(NOT Z_CORE_ONLY AND ui)
    target_link_libraries(${target} PRIVATE ${ui})
  endif()
  target_link_libraries(${target} PRIVATE ${core} zub_external)
  if(NOT Z_CORE_ONLY)
    target_link_libraries(${target} PRIVATE Qt6::Widgets)
  endif()
endfunction()

function(zub_finish_tests)
  get_property(dirs GLOBAL PROPERTY ZUB_TEST_DIRS)
  foreach(name ${dirs})
    set(dir ${CMAKE_SOURCE_DIR}/${name})
    if(ZUB_BUILD_TESTS)
      file(GLOB t_src CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
      if(t_src)
        add_executable(${name}_tests ${t_src} ${CMAKE_SOURCE_DIR}/cmake/TestHome.cpp)
        zub_link_layer(${name}_tests ${name} CORE_ONLY TESTING)
        target_link_libraries(${name}_tests PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
        set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${name})
        gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
          PROPERTIES ${ZUB_TEST_PROPS} TIMEOUT 300)
      endif()
      file(GLOB tu_src CONFIGURE_DEPENDS ${dir}/tests/ui/*.cpp)
      if(tu_src)
        add_executable(${name}_ui_tests ${tu_src} ${CMAKE_SOURCE_DIR}/cmake/TestHome.cpp)
        set_target_properties(${name}_ui_tests PROPERTIES AUTOMOC ON
          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${name})
        zub_link_layer(${name}_ui_tests ${name} TESTING)
        if(name STREQUAL "app")
          target_compile_definitions(app_ui_tests PRIVATE ZUB_PROGRAM_PATH="$<TARGET_FILE:zubrano>")
          add_dependencies(app_ui_tests zubrano)
        endif()
        target_link_libraries(${name}_ui_tests PRIVATE GTest::gtest GTest::gmock Qt6::Test)
        # GUI tests bring their own main (a QApplication must exist before any widget).
        file(GLOB has_main ${dir}/tests/ui/main.cpp)
        if(NOT has_main)
          target_sources(${name}_ui_tests PRIVATE ${CMAKE_SOURCE_DIR}/cmake/QtTestMain.cpp)
        endif()
        gtest_discover_tests(${name}_ui_tests DISCOVERY_TIMEOUT 60
          PROPERTIES ${ZUB_TEST_PROPS} TIMEOUT 300)
      endif()
    endif()
    if(ZUB_BUILD_BENCH)
      file(GLOB b_src CONFIGURE_DEPENDS ${dir}/bench/*.cpp)
      foreach(b ${b_src})
        get_filename_component(bn ${b} NAME_WE)
        add_executable(${name}_bench_${bn} ${b})
        # A benchmark named ...Ui measures the GUI side and links the Qt libraries too.
        if(bn MATCHES "Ui$")
          zub_link_layer(${name}_bench_${bn} ${name})
        else()
          zub_link_layer(${name}_bench_${bn} ${name} CORE_ONLY)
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
