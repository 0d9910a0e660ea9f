# One helper registers every test. GUI tests run on the offscreen platform and
# every test runs with a pinned time zone and locale; the tests that need other
# zones set TZ themselves.
find_package(GTest QUIET)

# Test programs without widgets are compiled unoptimised in every build: the
# code under test lives in the layer libraries, built as configured, and most
# of a test source's compile time at -O2 goes into optimising assertion glue.
# (The widget tests share the widget layers' precompiled header, which must be
# built with their flags, so they keep the configured optimisation.)
function(vantorly_unoptimised_test_code target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0>)
endfunction()

function(vantorly_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  vantorly_unoptimised_test_code(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "TZ=Africa/Johannesburg;LC_ALL=C.UTF-8;LANG=C.UTF-8;VANTORLY_SOURCE_DIR=${PROJECT_SOURCE_DIR};VANTORLY_WIRE_DIR=${PROJECT_SOURCE_DIR}/tests/data/wire;VANTORLY_SERVER_BIN=$<TARGET_FILE:vantorly-server>")
endfunction()

function(vantorly_add_qtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  vantorly_use_widget_pch(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Africa/Johannesburg;LC_ALL=C.UTF-8;LANG=C.UTF-8;VANTORLY_SOURCE_DIR=${PROJECT_SOURCE_DIR};VANTORLY_SERVER_BIN=$<TARGET_FILE:vantorly-server>")
endfunction()
