// Checks of the shipped string table for tests: every key a part of the program shows has a text
// of its own (not empty, not the key itself, which is what a missing key gives).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "Bundle.h"

namespace kc::testing {

inline void expectEveryKeyHasAText(const Bundle& bundle, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString text = bundle.localizedString(key);
    EXPECT_FALSE(text.isEmpty()) << key;
    EXPECT_NE(text, key) << key << " has no text";
  }
}

}  // namespace kc::testing
