# What `cmake --install` puts where. Every path is relative to the prefix, which may be chosen at
# install time and moved later: kivsh finds its plugin, the package its targets and the .pc file
# its prefix relative to where each of them lies.
include(CMakePackageConfigHelpers)

set(ECHOLOG_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/echolog)
set(ECHOLOG_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Echolog)
set(ECHOLOG_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS kivsh RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS Echolog LIBRARY DESTINATION ${ECHOLOG_PLUGIN_DIR})
install(FILES src/list.h src/list.hpp src/kiv_plugin.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/echolog)
install(TARGETS echolog_list_static EXPORT EchologTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT EchologTargets NAMESPACE Echolog:: DESTINATION ${ECHOLOG_CMAKE_DIR})

configure_package_config_file(cmake/EchologConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/EchologConfig.cmake
                              INSTALL_DESTINATION ${ECHOLOG_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/EchologConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/EchologConfig.cmake
              ${PROJECT_BINARY_DIR}/EchologConfigVersion.cmake
        DESTINATION ${ECHOLOG_CMAKE_DIR})

file(RELATIVE_PATH PC_PREFIX_FROM_PCDIR /${ECHOLOG_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCDIR "${PC_PREFIX_FROM_PCDIR}")
configure_file(cmake/echolog-list.pc.in ${PROJECT_BINARY_DIR}/echolog-list.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/echolog-list.pc DESTINATION ${ECHOLOG_PKGCONFIG_DIR})
