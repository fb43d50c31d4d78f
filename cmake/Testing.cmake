# kc_add_gtest(<target> SOURCES ... [LIBS ...] [PROPERTIES ...])
# Builds one GoogleTest program and registers each of its tests with CTest.
# PROPERTIES are CTest test properties, e.g. RESOURCE_LOCK engine_port.
if(KC_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(kc_add_gtest target)
  if(NOT KC_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(TEST "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${target} ${TEST_SOURCES})
  target_link_libraries(${target} PRIVATE ${TEST_LIBS} kc_testsupport GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${TEST_PROPERTIES})
endfunction()
