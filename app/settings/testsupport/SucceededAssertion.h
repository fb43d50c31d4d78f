// Asserting on a settings run's outcome as it returns it (nothing after success, else its error):
// EXPECT_TRUE(Succeeded(exporter.exportItem())) prints the error when the run failed.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "Error.h"

namespace kc::testing {

inline ::testing::AssertionResult Succeeded(const std::optional<Error>& failure) {
  if (!failure) return ::testing::AssertionSuccess() << "succeeded";
  return ::testing::AssertionFailure() << "failed with " << failure->domain.toStdString() << " "
                                       << failure->code << ": " << failure->description.toStdString();
}

}  // namespace kc::testing
