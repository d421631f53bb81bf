# Precompiled headers. Most of a file's compile time goes to parsing the same Boost and standard headers, so the
# targets that compile many files parse them once, into a precompiled header.
#
# zorvane_precompile(<target> HEADERS <header>...)   builds one for <target> from the headers;
# zorvane_precompile(<target> REUSE_FROM <other>)    uses <other>'s, which must be compiled with the same flags.
#
# ccache caches compiles that use one only when told to ignore its timestamp and defines; the launcher says so for
# these targets alone.
function(zorvane_precompile target)
    cmake_parse_arguments(PARSE_ARGV 1 pch "" "REUSE_FROM" "HEADERS")
    if(pch_REUSE_FROM)
        target_precompile_headers(${target} REUSE_FROM ${pch_REUSE_FROM})
    else()
        target_precompile_headers(${target} PRIVATE ${pch_HEADERS})
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
    if(ZORVANE_CCACHE AND CMAKE_CXX_COMPILER_LAUNCHER STREQUAL ZORVANE_CCACHE)
        set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
            "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${ZORVANE_CCACHE}")
    endif()
endfunction()
