// Checks the fuzz targets make on what the code under test hands back. A failed check aborts, so
// libFuzzer records the input as a crash and the replay program fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace fuzz {

// Reads a returned text to its end, so that AddressSanitizer checks that it is whole and
// terminated. Returns its length (0 for none).
inline std::size_t ReadText(const char* text) { return text ? std::strlen(text) : 0; }

}  // namespace fuzz
