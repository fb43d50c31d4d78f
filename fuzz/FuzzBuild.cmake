# Initial cache of a fuzzing build: clang 14 with libFuzzer's coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer on every target of the tree. Use on a fresh build folder:
#   cmake -S . -B build-fuzz -C fuzz/FuzzBuild.cmake
set(CMAKE_C_COMPILER clang-14 CACHE STRING "")
set(CMAKE_CXX_COMPILER clang++-14 CACHE STRING "")
set(KC_FUZZ ON CACHE BOOL "")
# The AES tables are computed at compile time, past clang's default constexpr step limit.
set(kc_fuzz_flags "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer")
string(APPEND kc_fuzz_flags " -fconstexpr-steps=100000000")
set(CMAKE_C_FLAGS "${kc_fuzz_flags}" CACHE STRING "")
set(CMAKE_CXX_FLAGS "${kc_fuzz_flags}" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS "-fsanitize=address,undefined" CACHE STRING "")
set(CMAKE_SHARED_LINKER_FLAGS "-fsanitize=address,undefined" CACHE STRING "")
