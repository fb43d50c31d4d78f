# The bundle as the build tree holds it: the resource folder (resources/) and, under the name the
# report writers load, Debian's jQuery (libjs-jquery, installed by scripts/setup), which is
# copied in rather than kept in the repository. Tests that read the script library point
# KESTRUM_BUNDLE_DIR at KC_BUNDLE_DIR and depend on kc_bundle. Install.cmake installs the same.
find_file(KC_JQUERY_SCRIPT jquery.min.js PATHS /usr/share/javascript/jquery NO_DEFAULT_PATH REQUIRED)
set(KC_BUNDLE_DIR ${PROJECT_BINARY_DIR}/share/kestrum-cloud)
set(KC_BUNDLE_JQUERY_NAME jquery-1.10.1.min.js)
add_custom_target(kc_bundle ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources ${KC_BUNDLE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${KC_JQUERY_SCRIPT} ${KC_BUNDLE_DIR}/reports/${KC_BUNDLE_JQUERY_NAME}
  COMMENT "Assembling the bundle in ${KC_BUNDLE_DIR}"
  VERBATIM)
