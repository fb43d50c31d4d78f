# The Debian package kestrum-cloud_<version>_amd64.deb, built by CPack from the install rules'
# "application" component (Install.cmake):
#   cpack -G DEB --config <build>/CPackConfig.cmake -B <build>/package      (scripts/package)
# KC_PACKAGE_FILE names the file it leaves. The CTest fixture kc_package builds it, for the tests
# that unpack it.
#
# Its version is the bundle's CFBundleShortVersionString, the version the program reports and asks
# the update check about, which must equal the project's.
file(READ ${PROJECT_SOURCE_DIR}/resources/Info.plist KC_INFO_PLIST)
string(REGEX MATCH "<key>CFBundleShortVersionString</key>[ \t\r\n]*<string>([^<]*)</string>" _ "${KC_INFO_PLIST}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "resources/Info.plist's CFBundleShortVersionString (${CMAKE_MATCH_1}) is not "
                      "the project's version (${PROJECT_VERSION}): change both together.")
endif()

set(KC_PACKAGE_NAME kestrum-cloud)
set(KC_PACKAGE_VERSION ${PROJECT_VERSION})
set(KC_PACKAGE_ARCHITECTURE amd64)
set(KC_PACKAGE_MAINTAINER "Kestrum Cloud developers <linux@kestrumcloud.example>")
set(KC_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package)
# Cached so that scripts read it from CMakeCache.txt.
set(KC_PACKAGE_FILE ${KC_PACKAGE_DIR}/${KC_PACKAGE_NAME}_${KC_PACKAGE_VERSION}_${KC_PACKAGE_ARCHITECTURE}.deb
    CACHE INTERNAL "The Debian package cpack builds")

# Only the application: the fake and the test programs stay out. Neither cpack nor an install
# builds everything first: what the package holds is built by its dependencies (scripts/package).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};application;/")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KC_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${KC_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${KC_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${KC_PACKAGE_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Kestrum Cloud storage service")
set(CPACK_PACKAGE_DESCRIPTION [=[
Kestrum Cloud for Linux browses the user's cloud files, keeps local folders
synchronised both ways with the cloud, and backs up, restores and imports the
settings of the desktop's programs. Every file is encrypted before it leaves
the machine.]=])

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KC_PACKAGE_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.kestrumcloud.example")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries it links, found by dpkg-shlibdeps (our own two through the program's RUNPATH) ...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ... and what no link shows: the movie poster library, opened at run time; the Lua modules of the
# Morvane scripts (sockets, HTTPS, JSON); the media backend's plugins that Qt Multimedia plays
# movies and music through (the base set detects types, the good set decodes); the desktop's
# opener and its file-type defaults (xdg-open, xdg-mime). Qt's SVG image
# plugin comes with libqt6svg6, which the program's link to QtSvg already brings in.
set(KC_PACKAGE_RUNTIME_DEPENDS
  libffmpegthumbnailer4v5
  lua-socket
  lua-sec
  lua-dkjson
  gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good
  xdg-utils
)
list(JOIN KC_PACKAGE_RUNTIME_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The contacts kind needs the desktop's address book service, and the preview of the common movie
# and music formats (H.264, AAC) the media backend's libav decoders; without them the rest works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "evolution-data-server, gstreamer1.0-libav")

include(CPack)

if(KC_BUILD_TESTS)
  # Brings what the package holds up to date first (nothing to do after a whole build), so that a
  # build of some targets only never packages an older program.
  add_test(NAME kc_package
    COMMAND sh -c "\"$0\" --build \"$1\" --target kc_package_files && \"$2\" -G DEB --config \"$1/CPackConfig.cmake\" -B \"$3\""
            ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${CMAKE_CPACK_COMMAND} ${KC_PACKAGE_DIR})
  set_tests_properties(kc_package PROPERTIES FIXTURES_SETUP kc_package TIMEOUT 300 LABELS package)
endif()
