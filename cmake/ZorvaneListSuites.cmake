# Run after a test program's build (ZorvaneSuiteTests.cmake): writes OUTPUT, which adds one ctest test per test
# suite that PROGRAM lists, named after the suite and running only its tests, in WORKING_DIRECTORY.
execute_process(
    COMMAND "${PROGRAM}" --gtest_list_tests
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT 60)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
endif()

# A suite's line starts at the line's start and ends its name with a dot; a test's is indented. Parameterised
# suites carry their instantiation's prefix ("Cases/SuiteName.").
string(REGEX MATCHALL "(^|\n)[A-Za-z0-9_/]+\\." lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    # gtest runs no test of a disabled suite unless told to.
    if(NOT suite MATCHES "(^|/)DISABLED_")
        list(APPEND suites "${suite}")
    endif()
endforeach()
list(REMOVE_DUPLICATES suites)

set(script "")
foreach(suite IN LISTS suites)
    string(APPEND script
           "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
endforeach()
if(suites STREQUAL "")
    string(APPEND script "add_test([==[${PROGRAM}_LISTS_NO_TESTS]==] [==[${PROGRAM}_LISTS_NO_TESTS]==])\n")
endif()
file(WRITE "${OUTPUT}" "${script}")
