include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrel)

# The installed tree can be moved as a whole.
file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(OstrelUtil OstrelIface OstrelAux OstrelImg PROPERTIES INSTALL_RPATH $ORIGIN)
set_target_properties(ostrel-host PROPERTIES INSTALL_RPATH $ORIGIN/${bin_to_lib})

install(TARGETS OstrelUtil OstrelIface OstrelAux OstrelImg ostrel-host
        EXPORT OstrelTargets
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY util/inc/ iface/inc/ aux/inc/ img/inc/ TYPE INCLUDE)
install(DIRECTORY examples DESTINATION ${CMAKE_INSTALL_DATADIR}/ostrel)

install(EXPORT OstrelTargets NAMESPACE Ostrel:: DESTINATION ${package_dir})
write_basic_package_version_file(OstrelConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES cmake/OstrelConfig.cmake ${PROJECT_BINARY_DIR}/OstrelConfigVersion.cmake DESTINATION ${package_dir})
