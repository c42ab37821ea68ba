# Run by kw_add_test_suites after each build of a GoogleTest program: writes
# OUTPUT with one CTest test for each suite of EXECUTABLE, named PREFIX and
# the suite, run in WORKING_DIRECTORY with the variables ENVIRONMENT.
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

# One element a line, the semicolons of parameter values kept.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(tests "")
foreach(line IN LISTS lines)
  # A suite's line starts at the margin and ends its name with a dot; its
  # tests' lines are indented.
  if(line MATCHES "^([^ #]+)\\.( +#.*)?$")
    set(name "${PREFIX}${CMAKE_MATCH_1}")
    string(APPEND tests
      "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${CMAKE_MATCH_1}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
      " ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
  endif()
endforeach()
if(tests STREQUAL "")
  message(FATAL_ERROR "${EXECUTABLE} lists no test suite:\n${listing}")
endif()
file(WRITE "${OUTPUT}" "${tests}")
