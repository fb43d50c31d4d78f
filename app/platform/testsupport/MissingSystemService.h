// Tests of a system service (GNOME's schemas, Evolution Data Server...) skip, saying why, when
// this computer lacks it. Under CI (CI=true), where scripts/setup installs every one of them, the
// test fails instead, so a missing package cannot pass unnoticed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace kc::testing {

inline bool underCI() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

}  // namespace kc::testing

// Ends the current test (or SetUp) as skipped, or as failed under CI.
#define KC_MISSING_SYSTEM_SERVICE(reason)           \
  do {                                              \
    if (::kc::testing::underCI()) FAIL() << reason; \
    GTEST_SKIP() << reason;                         \
  } while (0)
