# One folder per subsystem:
#   F/*.cpp          -> static core library zub_F (never includes Qt)
#   F/ui/*.cpp       -> static Qt library zub_F_ui
#   F/tests/*.cpp    -> GoogleTest executable F_tests (core only)
#   F/tests/ui/*.cpp -> GoogleTest executable F_ui_tests (offscreen Qt)
#   F/bench/*.cpp    -> one Google Benchmark executable per file
# Subsystems call each other in both directions (the store asks the engine for services
# and the engine walks the store), so every executable links all libraries in one
# rescanning group instead of a dependency order.

# Tests write settings, desktop entries and internal projects: give them folders of their own
# inside the build tree so a developer's own are never touched.
# (cmake/TestHome.cpp points XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME there before
# any test runs.)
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
set_property(GLOBAL PROPERTY ZUB_TEST_DIRS "")

function(zub_subsystem name)
  set(dir ${CMAKE_SOURCE_DIR}/${name})
  file(GLOB core_src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  file(GLOB core_hdr CONFIGURE_DEPENDS ${dir}/*.h)
  if(core_src)
    add_library(zub_${name} STATIC ${core_src} ${core_hdr})
    target_link_libraries(zub_${name} PUBLIC zub_external)
    set_property(GLOBAL APPEND PROPERTY ZUB_CORE_LIBS zub_${name})
  endif()
  file(GLOB ui_src CONFIGURE_DEPENDS ${dir}/ui/*.cpp)
  file(GLOB ui_hdr CONFIGURE_DEPENDS ${dir}/ui/*.h)
  if(ui_src)
    add_library(zub_${name}_ui STATIC ${ui_src} ${ui_hdr})
    set_target_properties(zub_${name}_ui PROPERTIES AUTOMOC ON AUTORCC ON)
    target_link_libraries(zub_${name}_ui PUBLIC Qt6::Widgets zub_external)
    set_property(GLOBAL APPEND PROPERTY ZUB_UI_LIBS zub_${name}_ui)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZUB_TEST_DIRS ${name})
endfunction()

# All libraries as one link item; the group is rescanned so cyclic calls resolve.
function(zub_link_all target)
  get_property(core GLOBAL PROPERTY ZUB_CORE_LIBS)
  get_property(ui GLOBAL PROPERTY ZUB_UI_LIBS)
  cmake_parse_arguments(Z "CORE_ONLY" "" "" ${ARGN})
  if(Z_CORE_ONLY)
    set(libs ${core})
  else()
    set(libs ${ui} ${core})
  endif()
  if(libs)
    list(JOIN libs "," joined)
    target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${joined}>")
  endif()
  target_link_libraries(${target} PRIVATE zub_external)
  if(NOT Z_CORE_ONLY)
    target_link_libraries(${target} PRIVATE Qt6::Widgets)
  endif()
endfunction()

function(zub_finish_tests)
  get_property(dirs GLOBAL PROPERTY ZUB_TEST_DIRS)
  list(APPEND dirs app)
  foreach(name ${dirs})
    set(dir ${CMAKE_SOURCE_DIR}/${name})
    if(ZUB_BUILD_TESTS)
      file(GLOB t_src CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
      if(t_src)
        add_executable(${name}_tests ${t_src} ${CMAKE_SOURCE_DIR}/cmake/TestHome.cpp)
        target_compile_definitions(${name}_tests PRIVATE ZUB_TEST_HOME="${ZUB_TEST_HOME}")
        zub_link_all(${name}_tests CORE_ONLY)
        target_link_libraries(${name}_tests PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
        set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${name})
        gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
          PROPERTIES ${ZUB_TEST_PROPS} TIMEOUT 300)
      endif()
      file(GLOB tu_src CONFIGURE_DEPENDS ${dir}/tests/ui/*.cpp)
      if(tu_src)
        add_executable(${name}_ui_tests ${tu_src} ${CMAKE_SOURCE_DIR}/cmake/TestHome.cpp)
        target_compile_definitions(${name}_ui_tests PRIVATE ZUB_TEST_HOME="${ZUB_TEST_HOME}")
        set_target_properties(${name}_ui_tests PROPERTIES AUTOMOC ON
          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${name})
        zub_link_all(${name}_ui_tests)
        if(name STREQUAL "app")
          target_compile_definitions(app_ui_tests PRIVATE ZUB_PROGRAM_PATH="$<TARGET_FILE:zubrano>")
          add_dependencies(app_ui_tests zubrano)
        endif()
        target_link_libraries(${name}_ui_tests PRIVATE GTest::gtest GTest::gmock)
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
          zub_link_all(${name}_bench_${bn})
        else()
          zub_link_all(${name}_bench_${bn} CORE_ONLY)
        endif()
        target_link_libraries(${name}_bench_${bn} PRIVATE benchmark::benchmark)
        set_target_properties(${name}_bench_${bn} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${name})
      endforeach()
    endif()
  endforeach()
endfunction()
