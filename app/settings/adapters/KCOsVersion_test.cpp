#include "adapters/KCOsVersion.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

TEST(OsVersionTest, ReadsTheSystemVersionFile) {
  const KCOsVersion version = KCOsVersion::fromFile(KC_SYSTEM_TESTDATA_DIR "/SystemVersion-10.9.5.plist");
  EXPECT_EQ(version.string(), "10.9.5");
  EXPECT_EQ(version.majorNumber(), 10);
  EXPECT_EQ(version.minorNumber(), 9);
  EXPECT_EQ(version.bugfixNumber(), 5);
}

TEST(OsVersionTest, SplitsVersionTextsAndComparesWholeVersions) {
  testing::SettingsTestHome home;
  struct Case {
    const char* text;
    int major, minor, bugfix;
    bool atLeast10_9;
  };
  const Case cases[] = {
      {"10.8.5", 10, 8, 5, false}, {"10.9", 10, 9, 0, true},  {"10.10", 10, 10, 0, true},
      {"11.0", 11, 0, 0, true},    {"9.12", 9, 12, 0, false}, {"x.y", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const QString file = home.writePlist("SystemVersion.plist", {{"ProductVersion", c.text}});
    const KCOsVersion version = KCOsVersion::fromFile(file);
    EXPECT_EQ(version.majorNumber(), c.major) << c.text;
    EXPECT_EQ(version.minorNumber(), c.minor) << c.text;
    EXPECT_EQ(version.bugfixNumber(), c.bugfix) << c.text;
    EXPECT_EQ(version.isAtLeast(10, 9), c.atLeast10_9) << c.text;
  }
}

TEST(OsVersionTest, AMissingFileOrKeyLeavesZeros) {
  testing::SettingsTestHome home;
  const KCOsVersion missing = KCOsVersion::fromFile(home.path("none.plist"));
  EXPECT_TRUE(missing.string().isNull());
  EXPECT_EQ(missing.majorNumber(), 0);
  const KCOsVersion noKey = KCOsVersion::fromFile(home.writePlist("v.plist", {{"ProductName", "Mac OS X"}}));
  EXPECT_TRUE(noKey.string().isNull());
  EXPECT_EQ(noKey.minorNumber(), 0);
}

}  // namespace
}  // namespace kc
