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

#   vantorly_add_gtest(name SOURCES ... [LIBS ...] [TIMEOUT s] [EACH_CASE
#                      [CASE_FILTER filter] [SERIAL_CASES case...]]
#                      [ENVIRONMENT VAR=value...] [PROPERTIES name value...])
# EACH_CASE makes every case of the program a test of its own, listed from
# the program when it is built (`gtest_discover_tests`), so that ctest runs
# the cases side by side; CASE_FILTER (a --gtest_filter) leaves cases out of
# that list; SERIAL_CASES (Suite.Case) run with no other test beside them,
# for a case that loads every core on purpose and times an answer within
# that load. PROPERTIES are set on the test, or on each case.
function(vantorly_add_gtest name)
  cmake_parse_arguments(ARG "EACH_CASE" "TIMEOUT;CASE_FILTER" "SOURCES;LIBS;ENVIRONMENT;PROPERTIES;SERIAL_CASES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  vantorly_unoptimised_test_code(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(environment "TZ=Africa/Johannesburg;LC_ALL=C.UTF-8;LANG=C.UTF-8;VANTORLY_SOURCE_DIR=${PROJECT_SOURCE_DIR};VANTORLY_WIRE_DIR=${PROJECT_SOURCE_DIR}/tests/data/wire;VANTORLY_SERVER_BIN=$<TARGET_FILE:vantorly-server>")
  list(APPEND environment ${ARG_ENVIRONMENT})
  if(NOT ARG_EACH_CASE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}" ${ARG_PROPERTIES})
    return()
  endif()
  include(GoogleTest)
  set(filter)
  if(ARG_CASE_FILTER)
    set(filter TEST_FILTER "${ARG_CASE_FILTER}")
  endif()
  # The cases on each engine are named by the engine already (Suite.Case/SQLite).
  gtest_discover_tests(${name} TEST_PREFIX "${name}." TEST_LIST ${name}_CASES NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 120 ${filter})
  # A property whose value is a list (the environment) does not come through
  # gtest_discover_tests whole: a file that ctest reads after the list of
  # cases sets the properties.
  set(properties "TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT [==[${environment}]==]")
  set(rest ${ARG_PROPERTIES})
  while(rest)
    list(POP_FRONT rest property value)
    string(APPEND properties " ${property} [==[${value}]==]")
  endwhile()
  set(content "if(${name}_CASES)\n  set_tests_properties(\${${name}_CASES} PROPERTIES ${properties})\n")
  foreach(case ${ARG_SERIAL_CASES})
    # ctest passes over properties of a test it does not know: a renamed case says so.
    string(APPEND content "  list(FIND ${name}_CASES [==[${name}.${case}]==] found)\n"
      "  if(found EQUAL -1)\n    message(WARNING [==[${name} has no case ${case} to run alone]==])\n  endif()\n"
      "  set_tests_properties([==[${name}.${case}]==] PROPERTIES RUN_SERIAL TRUE)\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_cases_properties.cmake CONTENT "${content}endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_cases_properties.cmake)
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
