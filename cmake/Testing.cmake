# kc_add_gtest(<target> SOURCES ... [LIBS ...] [INCLUDES ...] [DEFINITIONS ...] [DEPENDS ...]
#              [EXPORTS] [LAUNCHER <program>] [PROPERTIES ...])
# Builds one GoogleTest program and registers each of its tests with CTest.
# INCLUDES are further include folders and DEFINITIONS compile definitions of the program;
# DEPENDS are targets built before the program (a program it starts);
# EXPORTS lets a library the program loads resolve symbols against the program's own;
# LAUNCHER is a program that runs the test program (given as its arguments), e.g. on a private bus.
# PROPERTIES are CTest test properties, e.g. RESOURCE_LOCK engine_port.
# A program of the application (app/ and the folders below it) also gets the platform's test
# support, so that its failure messages print Qt values readably.
if(KC_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(kc_add_gtest target)
  if(NOT KC_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(TEST "EXPORTS" "LAUNCHER" "SOURCES;LIBS;INCLUDES;DEFINITIONS;DEPENDS;PROPERTIES" ${ARGN})
  add_executable(${target} ${TEST_SOURCES})
  target_link_libraries(${target} PRIVATE ${TEST_LIBS} kc_testsupport GTest::gmock GTest::gtest_main)
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/app(/|$)")
    target_link_libraries(${target} PRIVATE kc_platform_testsupport)
  endif()
  if(TEST_INCLUDES)
    target_include_directories(${target} PRIVATE ${TEST_INCLUDES})
  endif()
  if(TEST_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${TEST_DEFINITIONS})
  endif()
  if(TEST_DEPENDS)
    add_dependencies(${target} ${TEST_DEPENDS})
  endif()
  if(TEST_EXPORTS)
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  endif()
  if(TEST_LAUNCHER)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${TEST_LAUNCHER})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${TEST_PROPERTIES})
endfunction()
