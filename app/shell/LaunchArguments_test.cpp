/*
 * Runs parseLaunchArguments() over a table of argument lists and checks both of its outputs, the
 * parsed autostart value and the refusal text.
 */
#include "LaunchArguments.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"

namespace kc {
namespace {

TEST(LaunchArgumentsTest, OnlyTheLoginItemsArgumentIsAccepted) {
  const struct {
    QStringList arguments;
    std::optional<bool> autostart;  // std::nullopt: refused
    QString refused;
  } cases[] = {
      {{}, false, {}},
      {{"--autostart"}, true, {}},
      {{"--autostart", "--autostart"}, true, {}},
      {{"--help"}, std::nullopt, "--help"},
      {{"-autostart"}, std::nullopt, "-autostart"},
      {{"--autostart=1"}, std::nullopt, "--autostart=1"},
      {{"--AUTOSTART"}, std::nullopt, "--AUTOSTART"},
      {{""}, std::nullopt, "\"\""},
      {{"--autostart", "file.txt"}, std::nullopt, "file.txt"},
      {{"-platform", "offscreen"}, std::nullopt, "-platform"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QString refusal;
    const std::optional<LaunchArguments> parsed = parseLaunchArguments(c.arguments, &refusal);
    // Fatal on a mismatch, because the branch below dereferences c.autostart whenever parsed holds
    // a value.
    ASSERT_EQ(parsed.has_value(), c.autostart.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->autostart, *c.autostart);
      EXPECT_TRUE(refusal.isEmpty());
    } else {
      // Each row names the argument to blame: with "--autostart" and "file.txt" it is the second.
      // The empty argument is expected as a pair of quotes, since contains() with an empty string
      // would be true for every text.
      EXPECT_TRUE(refusal.contains(c.refused)) << refusal.toStdString();
    }
  }
}

}  // namespace
}  // namespace kc
