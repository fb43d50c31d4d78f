/*
 * Checks the bundle against the shipped resources and against a small folder written for each
 * test. The shipped case goes through the main bundle and resets it before and after, since that
 * instance is shared by the whole process. The small cases construct bundles directly, which lets
 * them choose the language and leaves the main bundle alone.
 */
#include "Bundle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <fstream>

#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

TEST(BundleTest, MainBundleReadsTheShippedInformationAndStrings) {
  // Must be set before the main bundle is made, because the folder is chosen at that moment.
  testing::ScopedEnv shipped("KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR);
  Bundle::resetMainBundle();
  const Bundle& bundle = Bundle::mainBundle();
  EXPECT_EQ(bundle.resourcePath(), KC_RESOURCES_DIR);
  EXPECT_EQ(bundle.infoString("CFBundleIdentifier"), Bundle::bundleIdentifier());
  EXPECT_EQ(Bundle::bundleIdentifier(), "com.kestrumcloud.KestrumCloud");
  for (const char* key : {"CFBundleShortVersionString", "userSiteURL", "userSiteWebAPIURL"})
    EXPECT_FALSE(bundle.infoString(key).isEmpty()) << key;
  // A missing text comes back as its key, so a result that differs from the key proves the entry
  // exists.
  for (const char* key : {"ok", "errorDialogTitle", "fatalErrorMessage", "offlineErrorMessage", "perSec"})
    EXPECT_NE(bundle.localizedString(key), key) << key;
  EXPECT_EQ(bundle.pathForResource("Info", "plist"), bundle.resourcePath() + "/Info.plist");
  EXPECT_TRUE(bundle.pathForResource("Missing", "plist").isEmpty());
  // Keeps later tests from meeting a bundle read from this folder.
  Bundle::resetMainBundle();
}

// Writes three English texts but only one Japanese text, so "yes" and "count" have to fall back.
class SmallBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "strings");
    std::ofstream(dir_ / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>userSiteURL</key><string>https://site.test</string></dict></plist>";
    std::ofstream(dir_ / "strings/en.json") << R"({"ok": "OK", "yes": "Yes", "count": "%1 of %2"})";
    std::ofstream(dir_ / "strings/ja.json") << R"({"ok": "了解"})";
  }
  QString path() const { return QString::fromStdString(dir_.str()); }
  testing::TempDir dir_;
};

TEST_F(SmallBundleTest, StringsOfTheLanguageFallBackToEnglishThenToTheKey) {
  const Bundle japanese(path(), "ja_JP");
  EXPECT_EQ(japanese.localizedString("ok"), QString("了解"));
  EXPECT_EQ(japanese.localizedString("yes"), "Yes");
  EXPECT_EQ(japanese.localizedString("noSuchKey"), "noSuchKey");

  // There is no fr.json, so each French text comes from the English table.
  const Bundle french(path(), "fr_FR");
  EXPECT_EQ(french.localizedString("ok"), "OK");
  EXPECT_EQ(french.localizedString("count").arg(3).arg(7), "3 of 7");
}

TEST_F(SmallBundleTest, EnvironmentOverridesInformationValues) {
  const Bundle bundle(path(), "en");
  EXPECT_EQ(bundle.infoString("userSiteURL"), "https://site.test");
  // Set after the bundle was constructed: the override has to work on a bundle already loaded.
  testing::ScopedEnv local("KESTRUM_INFO_userSiteURL", "http://127.0.0.1:4711");
  EXPECT_EQ(bundle.infoString("userSiteURL"), "http://127.0.0.1:4711");
  // Neither the file nor the environment has this key, which gives an invalid value rather than an
  // empty text.
  EXPECT_FALSE(bundle.objectForInfoDictionaryKey("userSiteWebAPIURL").isValid());
}

TEST(BundleDefaultTest, ResourceFolderSitsBesideTheExecutableUnlessOverridden) {
  testing::ScopedEnv unset("KESTRUM_BUNDLE_DIR", std::nullopt);
  EXPECT_TRUE(Bundle::defaultResourcePath().endsWith("/share/kestrum-cloud"));
  // The trailing slash is there to be removed by cleanPath.
  testing::ScopedEnv set("KESTRUM_BUNDLE_DIR", "/opt/kc/resources/");
  EXPECT_EQ(Bundle::defaultResourcePath(), "/opt/kc/resources");
}

}  // namespace
}  // namespace kc
