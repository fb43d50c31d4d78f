# What `cmake --install` puts on the machine, as the package holds it (component "application"):
#   bin/kestrum-cloud                       the program, which finds the two libraries through its
#                                           RUNPATH and its bundle at ../share/kestrum-cloud
#   lib/kestrum-cloud/                      libVentrixAPI.so and libVentrixEngine.so, private to the
#                                           program (the API library finds the engine beside itself)
#   share/kestrum-cloud/                    the bundle, as the build tree's (Bundle.cmake)
#   share/applications/, share/icons/       the desktop entry and the application icon
#   share/doc/kestrum-cloud/, share/man/    the copyright, the changelog and the manual page
# The local fake of the service is a component of its own ("fake"), never in the package:
#   cmake --install build --component fake
include(GNUInstallDirs)

set(KC_INSTALL_COMPONENT application)
set(KC_PRIVATE_LIBDIR lib/kestrum-cloud)
set(KC_BUNDLE_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/kestrum-cloud)
set(KC_APPLICATION_ID com.kestrumcloud.KestrumCloud)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set_target_properties(VentrixAPI PROPERTIES INSTALL_RPATH "$ORIGIN")
foreach(library IN ITEMS VentrixEngine VentrixAPI)
  install(TARGETS ${library} LIBRARY DESTINATION ${KC_PRIVATE_LIBDIR} COMPONENT ${KC_INSTALL_COMPONENT})
endforeach()

set_target_properties(kestrum-cloud PROPERTIES INSTALL_RPATH "$ORIGIN/../${KC_PRIVATE_LIBDIR}")
install(TARGETS kestrum-cloud RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${KC_INSTALL_COMPONENT})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${KC_BUNDLE_INSTALL_DIR}
        COMPONENT ${KC_INSTALL_COMPONENT})
install(FILES ${KC_JQUERY_SCRIPT} DESTINATION ${KC_BUNDLE_INSTALL_DIR}/reports
        RENAME ${KC_BUNDLE_JQUERY_NAME} COMPONENT ${KC_INSTALL_COMPONENT})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/${KC_APPLICATION_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${KC_INSTALL_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${KC_APPLICATION_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT ${KC_INSTALL_COMPONENT})

# The changelog and the manual page, compressed as Debian wants them: without a time stamp
# (gzip -n), so that rebuilds are equal. The version is a native one, hence changelog.gz.
set(KC_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
set(KC_MANUAL_PAGE ${PROJECT_BINARY_DIR}/packaging/kestrum-cloud.1)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${KC_CHANGELOG} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/kestrum-cloud.1 ${KC_MANUAL_PAGE} COPYONLY)
add_custom_command(OUTPUT ${KC_CHANGELOG}.gz ${KC_MANUAL_PAGE}.gz
  COMMAND gzip -9nkf ${KC_CHANGELOG} ${KC_MANUAL_PAGE}
  DEPENDS ${KC_CHANGELOG} ${KC_MANUAL_PAGE}
  COMMENT "Compressing the changelog and the manual page"
  VERBATIM)
add_custom_target(kc_package_docs ALL DEPENDS ${KC_CHANGELOG}.gz ${KC_MANUAL_PAGE}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${KC_CHANGELOG}.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${KC_PACKAGE_NAME} COMPONENT ${KC_INSTALL_COMPONENT})
install(FILES ${KC_MANUAL_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${KC_INSTALL_COMPONENT})

# Everything the application component installs, for scripts/package to build.
add_custom_target(kc_package_files)
add_dependencies(kc_package_files kestrum-cloud kc_bundle kc_package_docs)

install(TARGETS kestrum-fakecloud RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT fake EXCLUDE_FROM_ALL)
