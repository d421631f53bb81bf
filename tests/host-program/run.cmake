# The host_program test: install the library from BINARY_DIR into PREFIX, then build main.cpp (the checks) and
# the README's host (minimal-host.cpp, which must be the README's program word for word) against the installed
# tree, with the README's CMakeLists.txt and with its pkg-config lines as they stand, and run the checks, which
# run the README's host too, against the installed chat server. Then move the installed tree away, nothing left
# at PREFIX, and build the README's host against it where it is now, both ways, and run it the same way.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "failed (${result}): ${command}")
    endif()
endfunction()

file(READ ${README} readme)

# The first block of `fence` ("```cpp", ...) after the README's line `heading`, into `out`.
function(readme_block heading fence out)
    string(FIND "${readme}" "\n${heading}" section)
    if(section EQUAL -1)
        message(FATAL_ERROR "README.md has no line \"${heading}\"")
    endif()
    string(SUBSTRING "${readme}" ${section} -1 text)
    string(FIND "${text}" "${fence}\n" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "README.md shows no ${fence} block after \"${heading}\"")
    endif()
    string(LENGTH "${fence}\n" skip)
    math(EXPR start "${start} + ${skip}")
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "```" end)
    string(SUBSTRING "${text}" 0 ${end} text)
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The README's "Minimal host" program is minimal-host.cpp.
readme_block("## Minimal host" "```cpp" shown)
file(READ ${SOURCE_DIR}/minimal-host.cpp program)
if(NOT shown STREQUAL program)
    message(FATAL_ERROR "the README's \"Minimal host\" program differs from tests/host-program/minimal-host.cpp")
endif()
readme_block("With CMake" "```cmake" readmeCMakeLists)
readme_block("With pkg-config" "```sh" readmePkgConfig)

file(REMOVE_RECURSE ${PREFIX})
run(${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${PREFIX})
set(server ${PREFIX}/bin/zorvane-chat-server)
if(NOT EXISTS ${server})
    message(FATAL_ERROR "the chat server is not installed as bin/zorvane-chat-server")
endif()
if(NOT EXISTS ${PREFIX}/include/zorvane/Zorvane.h)
    message(FATAL_ERROR "the hosts' header is not installed as include/zorvane/Zorvane.h")
endif()

# The checks, built from tests/host-program with find_package; only the compiler, its launcher and the build
# type come from this tree.
set(toolchain -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/cmake -G Ninja -DCMAKE_PREFIX_PATH=${PREFIX} ${toolchain})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake)

# The README's host against the tree installed at `prefix`, into `folder`: from the README's CMakeLists.txt beside
# it as main.cpp, and from the README's pkg-config lines as they stand, run by bash, with `prefix` for
# /opt/zorvane and this tree's compiler for c++ (the flags they give are all a host's build needs).
function(build_readme_host prefix folder)
    set(readmeCMake ${folder}/readme-cmake)
    file(REMOVE_RECURSE ${readmeCMake})
    file(WRITE ${readmeCMake}/CMakeLists.txt "${readmeCMakeLists}")
    file(COPY_FILE ${SOURCE_DIR}/minimal-host.cpp ${readmeCMake}/main.cpp)
    run(${CMAKE_COMMAND} -S ${readmeCMake} -B ${readmeCMake}/build -G Ninja -DCMAKE_PREFIX_PATH=${prefix} ${toolchain})
    run(${CMAKE_COMMAND} --build ${readmeCMake}/build)

    set(readmePkg ${folder}/readme-pkg-config)
    file(REMOVE_RECURSE ${readmePkg})
    file(MAKE_DIRECTORY ${readmePkg})
    file(COPY_FILE ${SOURCE_DIR}/minimal-host.cpp ${readmePkg}/main.cpp)
    string(REPLACE "/opt/zorvane" "${prefix}" commands "${readmePkgConfig}")
    string(REGEX REPLACE "(^|\n)c[+][+] " "\\1${LAUNCHER} ${CXX} " commands "${commands}")
    run(bash -euc "cd '${readmePkg}'\n${commands}")
endfunction()

build_readme_host(${PREFIX} ${WORK_DIR})
run(${WORK_DIR}/cmake/host-program ${server} ${WORK_DIR}/readme-cmake/build/my-app)

# The checks built with the pkg-config flags.
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/lib/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs zorvane OUTPUT_VARIABLE flags RESULT_VARIABLE result
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs zorvane failed")
endif()
message(STATUS "pkg-config --cflags --libs zorvane: ${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${LAUNCHER} ${CXX} ${SOURCE_DIR}/main.cpp -o ${WORK_DIR}/host-program-pkg-config
    "-DHOST_BUNDLE=\"${SOURCE_DIR}/bundle\"" ${flags})
run(${WORK_DIR}/host-program-pkg-config ${server} ${WORK_DIR}/readme-pkg-config/my-app)

# The installed tree moved elsewhere, nothing left where it was installed: the README's host is built against it
# where it is now, both ways, and runs.
set(moved ${PREFIX}-moved)
file(REMOVE_RECURSE ${moved})
file(RENAME ${PREFIX} ${moved})
set(ENV{PKG_CONFIG_PATH} "")
build_readme_host(${moved} ${WORK_DIR}/moved)
run(${WORK_DIR}/host-program-pkg-config ${moved}/bin/zorvane-chat-server ${WORK_DIR}/moved/readme-cmake/build/my-app
    ${WORK_DIR}/moved/readme-pkg-config/my-app)
