# One ctest test per test suite of a GoogleTest program, each running its suite's tests in one process.
#
# zorvane_suite_tests(<target>)
#
# A sanitized program spends about half a second starting and, under LeakSanitizer, ending: as much again as
# most of its tests take. One process per suite keeps a suite's tests one run and its failures named in the
# output, and spares the many small tests that cost. After each build the program lists its suites; ctest
# reads them from the file that listing writes.
set(ZORVANE_LIST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZorvaneListSuites.cmake)

function(zorvane_suite_tests target)
    set(listed "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(reader "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
    add_custom_command(
        TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DOUTPUT=${listed}
                "-DWORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
                -P ${ZORVANE_LIST_SUITES_SCRIPT}
        BYPRODUCTS ${listed}
        VERBATIM)
    file(WRITE ${reader}
         "if(EXISTS \"${listed}\")\n"
         "    include(\"${listed}\")\n"
         "else()\n"
         "    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${reader})
endfunction()
