# What `cmake --install` lays out: the two shared libraries with their headers, the coordinate-system module and
# the configuration beside them (where the library looks for both at run time), a CMake package that gives
# `Ovin::ovin` and `Mur::mur`, and pkg-config files.
include(CMakePackageConfigHelpers)

set(OVIN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ovin)
set(OVIN_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

foreach(library ovin mur)
    target_link_options(${library} PRIVATE LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map)
    # Never unmapped, also when a host closes them: exit handlers and thread-local destructors that they register
    # (a sanitizer's among them) may run after the host's dlclose.
    target_link_options(${library} PRIVATE LINKER:-z,nodelete)
    set_property(TARGET ${library} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/exports.map)
    # libovin finds libmur and the module beside itself wherever the prefix lies.
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
endforeach()

install(TARGETS mur EXPORT MurTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ovin EXPORT OvinTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ovin_sid_gdal LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ovin ${PROJECT_SOURCE_DIR}/include/mur
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT MurTargets NAMESPACE Mur:: DESTINATION ${OVIN_INSTALL_CMAKEDIR})
install(EXPORT OvinTargets NAMESPACE Ovin:: DESTINATION ${OVIN_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OvinConfig.cmake.in
    ${PROJECT_BINARY_DIR}/OvinConfig.cmake INSTALL_DESTINATION ${OVIN_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OvinConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OvinConfig.cmake ${PROJECT_BINARY_DIR}/OvinConfigVersion.cmake
    DESTINATION ${OVIN_INSTALL_CMAKEDIR})

# The pkg-config files find the prefix from their own place, so that `cmake --install --prefix` may move it.
file(RELATIVE_PATH OVIN_PKGCONFIG_TO_PREFIX /prefix/${OVIN_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" OVIN_PKGCONFIG_TO_PREFIX ${OVIN_PKGCONFIG_TO_PREFIX})
foreach(package ovin mur)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${package}.pc.in ${PROJECT_BINARY_DIR}/${package}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${package}.pc DESTINATION ${OVIN_INSTALL_PKGCONFIGDIR})
endforeach()
