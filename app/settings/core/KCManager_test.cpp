/*
 * Runs KCManager's static functions against real files in a home made for the test. Expected paths
 * are built with the home's path(), so the home has to exist before the manager is asked. Files
 * that a search should find are laid down before the call, since the preference paths are computed
 * once and kept. The table, JSON and property list tests compare exact values, so a changed table
 * entry or output format shows up here.
 */
#include "core/KCManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QTimeZone>
#include <filesystem>
#include "Plist.h"

#include "QtTestPrinters.h"
#include "core/KCConstants.h"
#include "core/KCError.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

class KCManagerTest : public ::testing::Test {
 protected:
  testing::SettingsTestHome home_;
};

TEST(KCManager, PathsOfTheRoots) {
  testing::SettingsTestHome home;
  EXPECT_EQ(KCManager::defaultBasePath(), home.path("Documents/KestrumCloud/Setting"));
  EXPECT_EQ(KCManager::userLibraryPath(), home.path("Library"));
  EXPECT_EQ(KCManager::chromePreferencesPath(), home.path(".config/google-chrome"));
}

TEST_F(KCManagerTest, TypeTablesAndSets) {
  EXPECT_EQ(KCManager::settingTypeDictionary().size(), 15);
  EXPECT_EQ(KCManager::settingTypeDictionary().value(10), "system_application");
  EXPECT_EQ(KCManager::settingTypeDictionary().value(11), "desktop");
  // List comparison includes order, so 11 has to stand before 10. Types 1, 5 and 12 are absent,
  // which leaves 12 of the 15.
  EXPECT_EQ(KCManager::exportSettingTypes(), (QList<int>{0, 2, 3, 4, 6, 7, 8, 9, 11, 10, 13, 14}));
  // Equal sizes in both directions mean that no two types share a folder key; a shared one would
  // collapse into a single entry here.
  EXPECT_EQ(KCManager::reversedSettingTypeDictionary().size(), 15);
  EXPECT_EQ(KCManager::reversedSettingTypeDictionary().value("network_pppoe"), 9);
  // One matching type is enough: 5 is a mail type, 2 a browser bookmark.
  EXPECT_TRUE(KCManager::containsBrowserSettingTypes({5, 2}));
  EXPECT_FALSE(KCManager::containsBrowserSettingTypes({0, 8}));
  EXPECT_FALSE(KCManager::containsMailerSettingTypes({}));
  EXPECT_TRUE(KCManager::containsMailerSettingTypes({7}));
  EXPECT_TRUE(KCManager::isBackupSettingType(12));
  EXPECT_FALSE(KCManager::isImportableSettingType(3));
  // 15 is one past the last type and -1 is KCSettingTypeNone. The check is for null, which an
  // empty but non-null text would fail.
  EXPECT_TRUE(KCManager::stringForSettingType(15).isNull());
  EXPECT_TRUE(KCManager::stringForSettingType(-1).isNull());
  EXPECT_FALSE(KCManager::stringForSettingType(0).isEmpty());
  EXPECT_TRUE(KCManager::stringForResultType(3).isNull());
  EXPECT_FALSE(KCManager::stringForResultType(2).isEmpty());
}

TEST_F(KCManagerTest, ProfileSearchTakesTheFirstDefaultFolder) {
  home_.makeDir(".mozilla/firefox/abc.default-release");
  home_.makeDir(".mozilla/firefox/xyz.default");
  home_.writeFile(".mozilla/firefox/k.default");
  home_.writeFile(".thunderbird/k.default");
  // In name order the search meets abc.default-release, which it only remembers as a fallback,
  // then k.default, skipped because it is a file, then xyz.default, which it returns. The
  // Thunderbird folder holds nothing but a file, so its result is empty.
  EXPECT_EQ(KCManager::firefoxProfilesPath(), home_.path(".mozilla/firefox/xyz.default"));
  EXPECT_EQ(KCManager::thunderbirdProfilesPath(), "");
}

TEST_F(KCManagerTest, ProfileSearchFallsBackToTodaysSuffixedNames) {
  home_.makeDir(".mozilla/firefox/b.default-release");
  home_.makeDir(".mozilla/firefox/a.default-esr");
  home_.makeDir(".mozilla/firefox/c.other");
  // No name ends in ".default", so the first one holding ".default-" counts: a.default-esr sorts
  // before b.default-release, although it was made later.
  EXPECT_EQ(KCManager::firefoxProfilesPath(), home_.path(".mozilla/firefox/a.default-esr"));
}

TEST(KCManagerRoots, ChromeAndChromiumHaveAFolderEach) {
  testing::TempHome home;
  EXPECT_TRUE(KCManager::Roots::system().chrome.endsWith("/.config/google-chrome"));
  EXPECT_TRUE(KCManager::Roots::system().chromium.endsWith("/.config/chromium"));
}

TEST_F(KCManagerTest, PreferencePathsResolveLowerCaseNamesOnDisk) {
  home_.writeFile("Library/Safari/Bookmarks.plist");
  home_.writeFile("Library/Preferences/ByHost/com.apple.screensaver.0011.plist");
  home_.makeDir(".thunderbird/p1.default");

  const QVariantMap paths = KCManager::preferencePaths();
  EXPECT_EQ(paths.size(), 17);
  // Chrome's and Chromium's files are found through their installations (ChromeInstallations.h).
  for (const QString& key : paths.keys()) EXPECT_FALSE(key.startsWith("kKCChrome")) << key.toStdString();
  EXPECT_EQ(paths.value(kKCSafariBookmarksPath), home_.path("Library/Safari/Bookmarks.plist"));
  EXPECT_EQ(paths.value(kKCScreenSaverPath),
            home_.path("Library/Preferences/ByHost/com.apple.screensaver.0011.plist"));
  // abook.mab was never created: the path is put together from the profile folder whether or not
  // the file exists. Without a Firefox profile there is no folder to build on, so that entry is
  // empty.
  EXPECT_EQ(paths.value(kKCThunderbirdAddressBookPath), home_.path(".thunderbird/p1.default/abook.mab"));
  EXPECT_EQ(paths.value(kKCFirefoxBookmarksPath), "");

  // Built once: a profile made later is not seen.
  home_.makeDir(".mozilla/firefox/new.default");
  EXPECT_EQ(KCManager::preferencePaths().value(kKCFirefoxBookmarksPath), "");
}

TEST_F(KCManagerTest, SafetyCopyBesideTheOriginal) {
  const QString original = home_.writeFile("a.plist", "old");
  const QString copy = KCManager::backupPathForOriginalPath(original);
  EXPECT_TRUE(copy.startsWith(original + "-"));
  // The 15 characters are the "-" and the 14 digits of yyyyMMddHHmmss; the name is free, so no
  // counter follows.
  EXPECT_EQ(copy.size(), original.size() + 15);
  EXPECT_FALSE(KCManager::doBackupAtPath(home_.path("missing.plist")));
  ASSERT_TRUE(KCManager::doBackupAtPath(original));
  EXPECT_EQ(QDir(home_.path("")).entryList({"a.plist-*"}).size(), 1);
}

TEST_F(KCManagerTest, SafetyCopiesOfOneSecondGetACounterAndNeverReplaceEachOther) {
  const QString original = home_.writeFile("a.plist", "first");
  // The copies of this second already exist, one of them as a dangling link.
  const QString stamped = KCManager::backupPathForOriginalPath(original);
  home_.writeFile(QFileInfo(stamped).fileName(), "earlier copy");
  // QFileInfo::exists() follows links and reports false for this one, yet the name is taken.
  // Within the same second the two copies therefore have to end in "-2" and "-3".
  ASSERT_TRUE(QFile::link(home_.path("nowhere"), stamped + "-1"));

  ASSERT_TRUE(KCManager::doBackupAtPath(original));
  home_.writeFile("a.plist", "second");
  ASSERT_TRUE(KCManager::doBackupAtPath(original));

  // Within the second or just after it, whichever the clock gave.
  QStringList copies = QDir(home_.path("")).entryList({"a.plist-*"}, QDir::AllEntries | QDir::System);
  copies.removeAll(QFileInfo(stamped).fileName());
  copies.removeAll(QFileInfo(stamped + "-1").fileName());
  ASSERT_EQ(copies.size(), 2) << copies.join(", ").toStdString();
  QStringList contents;
  for (const QString& copy : copies) {
    QFile file(home_.path(copy));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    contents << file.readAll();
  }
  contents.sort();
  EXPECT_EQ(contents, QStringList({"first", "second"}));
  QFile earlier(stamped);
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), "earlier copy");
}

TEST_F(KCManagerTest, JsonAcceptsTopLevelFragments) {
  EXPECT_EQ(KCManager::JSONObjectWithData("\"abc\"").value(), QVariant("abc"));
  EXPECT_EQ(KCManager::JSONObjectWithData(" 12 ").value().toInt(), 12);
  EXPECT_EQ(KCManager::JSONObjectWithData("{\"k\": [1]}").value(),
            QVariant(QVariantMap{{"k", QVariantList{1}}}));
  // Wrapping the text in brackets to admit fragments would turn "1, 2" into a valid list and ""
  // into an empty one; both must still fail.
  for (const char* bad : {"{bad", "1, 2", "1][", ""}) {
    const Result<QVariant> parsed = KCManager::JSONObjectWithData(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error()->code, KCErrorFormat);
  }
  EXPECT_EQ(KCManager::dataWithJSONObject(QVariantMap{{"k", 1}}).value(), "{\n    \"k\": 1\n}\n");
  EXPECT_EQ(KCManager::dataWithJSONObject("text").error()->code, KCErrorInvalidParameter);
}

TEST_F(KCManagerTest, AFailedBinaryPlistWriteLeavesThePreviousFile) {
  const QString path = home_.path("prefs.plist");
  ASSERT_EQ(KCManager::writeBinaryPLIST(QVariantMap{{"k", "v1"}}, path), std::nullopt);
  const QByteArray written = [&] {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
  }();
  EXPECT_TRUE(written.startsWith("bplist00"));

  // A null value inside the map cannot be written as a property list, which makes this second
  // write fail.
  const std::optional<Error> error = KCManager::writeBinaryPLIST(QVariantMap{{"bad", QVariant()}}, path);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, kKCErrorDomain);
  EXPECT_EQ(Plist::readFile(path), QVariant(QVariantMap{{"k", "v1"}}));
  // The pattern would also catch a leftover temporary file named after the target.
  EXPECT_EQ(QDir(home_.path("")).entryList({"prefs.plist*"}), QStringList{"prefs.plist"});
}

}  // namespace
}  // namespace kc
