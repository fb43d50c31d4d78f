# Secrets shared by the client and the service. The product's values are not part of the
# source tree; these development values are used unless the build is configured with others.
set(KC_AES_SNACK_KEY "Kc7Snak" CACHE STRING "Login token key: 7 printable characters")
set(KC_AES_JUICE_KEY "KcJuice8" CACHE STRING "File-open token key: 8 printable characters")
set(KC_AES_IV "KestrumCloudIV16" CACHE STRING "Token cipher IV: 16 printable characters")
set(KC_SETTINGS_INIT_KEY "KcSettings1" CACHE STRING "Init key of the settings cipher: 11 printable characters")

string(LENGTH "${KC_AES_SNACK_KEY}" _snack_length)
string(LENGTH "${KC_AES_JUICE_KEY}" _juice_length)
string(LENGTH "${KC_AES_IV}" _iv_length)
string(LENGTH "${KC_SETTINGS_INIT_KEY}" _init_length)
if(NOT _snack_length EQUAL 7 OR NOT _juice_length EQUAL 8 OR NOT _iv_length EQUAL 16 OR NOT _init_length EQUAL 11)
  message(FATAL_ERROR "KC_AES_SNACK_KEY needs 7 characters, KC_AES_JUICE_KEY 8, KC_AES_IV 16, "
                      "KC_SETTINGS_INIT_KEY 11")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/KcSecrets.h.in ${CMAKE_BINARY_DIR}/generated/KcSecrets.h @ONLY)
add_library(kc_secrets INTERFACE)
target_include_directories(kc_secrets INTERFACE ${CMAKE_BINARY_DIR}/generated)
