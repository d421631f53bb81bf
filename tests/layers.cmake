# The layers hold: an include a layer may not make fails to compile, and a program built like a host's links the
# installed library and gets everything the library must do in every program.

# Each case compiles one line, "#include <header>", as a file of <layer>. The build of that file is the test;
# it is kept out of the normal build. A case that may include its header is there to show the harness compiles.
set(ZORVANE_LAYER_CASES
    # layer               header                               outcome
    platform_foundation   records/ConversationsByUUID.h        forbidden # platform knows nothing of the chat
    platform_media        platform/ui/View.h                   forbidden # the view toolkit sits on media
    entry                 store/DatabaseChat.h                 forbidden # the store sits on entry
    entry                 client/ApiClient.h                   forbidden # so does the REST client
    store                 client/ApiClient.h                   forbidden
    toolkit               records/ConversationsByUUID.h        forbidden
    store                 records/ConversationsByUUID.h        allowed
    chat                  widget/Kestrune.h                    forbidden # the entry presents the chat screen
    widget                chat/ChatViewController.h            allowed)
set(ZORVANE_LAYER_CASE_DIR ${CMAKE_CURRENT_BINARY_DIR}/layer-cases)
while(ZORVANE_LAYER_CASES)
    list(POP_FRONT ZORVANE_LAYER_CASES layer header outcome)
    string(MAKE_C_IDENTIFIER "layer_${layer}_includes_${header}" case)
    file(CONFIGURE OUTPUT ${ZORVANE_LAYER_CASE_DIR}/${case}.cpp CONTENT "#include \"${header}\"\n")
    add_library(${case} OBJECT EXCLUDE_FROM_ALL ${ZORVANE_LAYER_CASE_DIR}/${case}.cpp)
    target_link_libraries(${case} PRIVATE zorvane_${layer})
    add_test(NAME ${case} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${case})
    # Builds in this tree take turns; ninja is not run twice at once in one folder.
    set_tests_properties(${case} PROPERTIES RESOURCE_LOCK zorvane_build_tree LABELS layers)
    if(outcome STREQUAL "forbidden")
        string(REPLACE "." "\\." pattern "${header}")
        set_tests_properties(${case} PROPERTIES PASS_REGULAR_EXPRESSION "${pattern}'? ?:? ?(file not found|No such file)")
    endif()
endwhile()

add_test(NAME layers_no_parent_includes
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckNoParentIncludes.cmake)
set_tests_properties(layers_no_parent_includes PROPERTIES LABELS layers)

# Installs the library into this tree's prefix, builds tests/host-program (its checks and the README's minimal
# host) against it with find_package and with pkg-config, and runs them against the installed chat server; then
# moves the installed tree to another prefix and builds and runs the README's host against it there.
cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${CMAKE_INSTALL_PREFIX}" NORMALIZE ZORVANE_PREFIX_IN_TREE)
if(ZORVANE_PREFIX_IN_TREE)
    add_test(NAME host_program
             COMMAND ${CMAKE_COMMAND} -DBINARY_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_INSTALL_PREFIX}
                     -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/host-program -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/host-program
                     -DCXX=${CMAKE_CXX_COMPILER} -DLAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER} -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
                     -DREADME=${PROJECT_SOURCE_DIR}/README.md -P ${CMAKE_CURRENT_SOURCE_DIR}/host-program/run.cmake)
    # Six builds against the installed tree and chats with the installed server.
    set_tests_properties(host_program PROPERTIES RESOURCE_LOCK zorvane_build_tree LABELS layers TIMEOUT 600 COST 100)
else()
    message(STATUS "host_program test left out: the install prefix ${CMAKE_INSTALL_PREFIX} is outside the build tree")
endif()
