# The host_program test: install the library from BINARY_DIR into PREFIX, then build main.cpp against the installed
# tree twice, with find_package(Zorvane) and with pkg-config, and run both builds.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "failed (${result}): ${command}")
    endif()
endfunction()

file(REMOVE_RECURSE ${PREFIX})
run(${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${PREFIX})

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/cmake -G Ninja -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake)
run(${WORK_DIR}/cmake/host-program)

# pkg-config: the flags it gives are all a host's build needs.
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/lib/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs zorvane OUTPUT_VARIABLE flags RESULT_VARIABLE result
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs zorvane failed")
endif()
message(STATUS "pkg-config --cflags --libs zorvane: ${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${LAUNCHER} ${CXX} ${SOURCE_DIR}/main.cpp -o ${WORK_DIR}/host-program-pkg-config
    "-DHOST_BUNDLE=\"${SOURCE_DIR}/bundle\"" "-DLIBRARY_RESOURCES=\"${PREFIX}/share/zorvane/resources\"" ${flags})
run(${WORK_DIR}/host-program-pkg-config)
