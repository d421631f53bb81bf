# The host_program test: install the library from BINARY_DIR into PREFIX, then build main.cpp (the checks) and
# minimal-host.cpp (the README's minimal host, which must be the README's program word for word) against the
# installed tree, with find_package(Zorvane) and with pkg-config as the README shows, and run the checks against
# the installed chat server.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "failed (${result}): ${command}")
    endif()
endfunction()

# The README's "Minimal host" program is minimal-host.cpp.
file(READ ${README} readme)
string(FIND "${readme}" "\n## Minimal host" section)
if(section EQUAL -1)
    message(FATAL_ERROR "README.md has no \"Minimal host\" section")
endif()
string(SUBSTRING "${readme}" ${section} -1 readme)
string(FIND "${readme}" "```cpp\n" start)
if(start EQUAL -1)
    message(FATAL_ERROR "the README's \"Minimal host\" section shows no program")
endif()
math(EXPR start "${start} + 7")
string(SUBSTRING "${readme}" ${start} -1 readme)
string(FIND "${readme}" "```" end)
string(SUBSTRING "${readme}" 0 ${end} shown)
file(READ ${SOURCE_DIR}/minimal-host.cpp program)
if(NOT shown STREQUAL program)
    message(FATAL_ERROR "the README's \"Minimal host\" program differs from tests/host-program/minimal-host.cpp")
endif()

file(REMOVE_RECURSE ${PREFIX})
run(${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${PREFIX})
set(server ${PREFIX}/bin/zorvane-chat-server)
if(NOT EXISTS ${server})
    message(FATAL_ERROR "the chat server is not installed as bin/zorvane-chat-server")
endif()
if(NOT EXISTS ${PREFIX}/include/zorvane/Zorvane.h)
    message(FATAL_ERROR "the hosts' header is not installed as include/zorvane/Zorvane.h")
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/cmake -G Ninja -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake)
run(${WORK_DIR}/cmake/host-program ${server} ${WORK_DIR}/cmake/minimal-host)

# pkg-config, with the variable exported as the README does: the flags it gives are all a host's build needs.
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/lib/pkgconfig)
run(bash -c "export PKG_CONFIG_PATH='${PREFIX}/lib/pkgconfig' && cd '${WORK_DIR}' && \
${LAUNCHER} ${CXX} '${SOURCE_DIR}/minimal-host.cpp' $(pkg-config --cflags --libs zorvane) -o my-app")
execute_process(COMMAND pkg-config --cflags --libs zorvane OUTPUT_VARIABLE flags RESULT_VARIABLE result
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs zorvane failed")
endif()
message(STATUS "pkg-config --cflags --libs zorvane: ${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${LAUNCHER} ${CXX} ${SOURCE_DIR}/main.cpp -o ${WORK_DIR}/host-program-pkg-config
    "-DHOST_BUNDLE=\"${SOURCE_DIR}/bundle\"" "-DLIBRARY_RESOURCES=\"${PREFIX}/share/zorvane/resources\"" ${flags})
run(${WORK_DIR}/host-program-pkg-config ${server} ${WORK_DIR}/my-app)
