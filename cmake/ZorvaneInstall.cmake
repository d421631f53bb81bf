# What `cmake --install` puts under the prefix:
#   lib/libzorvane.a                          the whole library, one archive
#   include/zorvane/<folder>/<Header>.h       the headers, by their paths from src/ ("platform/media/Image.h")
#   share/zorvane/resources/                  a copy of the resources the library carries inside itself
#   lib/cmake/Zorvane/                        find_package(Zorvane) -> Zorvane::zorvane
#   lib/pkgconfig/zorvane.pc                  pkg-config --cflags --libs zorvane
include(CMakePackageConfigHelpers)

set(ZORVANE_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zorvane)

install(TARGETS zorvane_installed EXPORT ZorvaneTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorvane
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvane
        PATTERN "test-fixtures" EXCLUDE)

install(EXPORT ZorvaneTargets NAMESPACE Zorvane:: DESTINATION ${ZORVANE_CMAKE_INSTALL_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZorvaneConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/generated/ZorvaneConfig.cmake
                              INSTALL_DESTINATION ${ZORVANE_CMAKE_INSTALL_DIR} PATH_VARS ZORVANE_RESOURCES_INSTALL_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/ZorvaneConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/generated/ZorvaneConfig.cmake
              ${CMAKE_BINARY_DIR}/generated/ZorvaneConfigVersion.cmake
        DESTINATION ${ZORVANE_CMAKE_INSTALL_DIR})

# The prefix as seen from the pkg-config file itself, so that a moved tree still finds itself.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(ZORVANE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH ZORVANE_PC_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
    string(REGEX REPLACE "/$" "" ZORVANE_PC_PREFIX "\${pcfiledir}/${ZORVANE_PC_PREFIX}")
endif()
# giflib ships no pkg-config file, so it is named directly.
list(JOIN ZORVANE_SANITIZER_FLAGS " " ZORVANE_PC_LINK_FLAGS)
list(TRANSFORM ZORVANE_DEFINITIONS PREPEND -D OUTPUT_VARIABLE ZORVANE_PC_DEFINITIONS)
list(JOIN ZORVANE_PC_DEFINITIONS " " ZORVANE_PC_DEFINITIONS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zorvane.pc.in ${CMAKE_BINARY_DIR}/generated/zorvane.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/zorvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
