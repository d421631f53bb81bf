# One target per layer. Every source includes with a path from src/ ("platform/media/Image.h"), so one include
# root for all would let any file reach any header. Instead each layer gets its own include root in the build
# tree, holding symbolic links to its own folders only (layer-include/store/store -> src/store), and passes it on
# to the layers that link it: a file sees the headers of its own layer and of the layers its layer links, and an
# include of anything else fails to compile.

set(ZORVANE_LAYER_INCLUDE_DIR ${CMAKE_BINARY_DIR}/layer-include)
set_property(GLOBAL PROPERTY ZORVANE_LAYERS "")

# zorvane_layer(<name> DIRS <folder under src/>... [LINKS <layer name>...])
# Makes target zorvane_<name> from every .cpp under its folders (new files are picked up at the next build).
# A layer without a .cpp yet is an INTERFACE target: its headers and links are there for those above it.
function(zorvane_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "DIRS;LINKS")
    set(target zorvane_${name})
    set(root ${ZORVANE_LAYER_INCLUDE_DIR}/${name})
    set(sources "")
    foreach(dir IN LISTS layer_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
        list(APPEND sources ${found})
        get_filename_component(parent ${root}/${dir} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        if(NOT IS_SYMLINK ${root}/${dir})
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${dir} ${root}/${dir} SYMBOLIC)
        endif()
    endforeach()
    list(TRANSFORM layer_LINKS PREPEND zorvane_)
    if(sources)
        add_library(${target} OBJECT ${sources})
        target_include_directories(${target} PUBLIC ${root})
        target_link_libraries(${target} PUBLIC zorvane_build_settings ${layer_LINKS})
        set_property(GLOBAL APPEND PROPERTY ZORVANE_LAYERS ${target})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${root})
        target_link_libraries(${target} INTERFACE zorvane_build_settings ${layer_LINKS})
    endif()
endfunction()
