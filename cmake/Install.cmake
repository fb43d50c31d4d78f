# What `cmake --install` puts on the machine: the two libraries, the local fake of the service and
# the resource folder the application looks for next to its executable (../share/kestrum-cloud).
include(GNUInstallDirs)

foreach(library IN ITEMS VentrixEngine VentrixAPI)
  if(TARGET ${library})
    # The API library loads the engine from the folder it lies in.
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${library} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endforeach()
if(TARGET kestrum-fakecloud)
  install(TARGETS kestrum-fakecloud RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrum-cloud)
install(FILES ${KC_JQUERY_SCRIPT} DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrum-cloud/reports
        RENAME ${KC_BUNDLE_JQUERY_NAME})
