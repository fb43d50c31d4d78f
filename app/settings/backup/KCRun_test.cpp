/*
 * Pins down the folder names a KCRun builds and shows that KCContext can read them back. The tests
 * build runs through one fixture helper with a fixed date and device, then compare whole paths, so
 * a change to the stamp, the kind letter or the field order fails here. The round trip goes from
 * context to path, from the folder name to a parsed context, and from that to the same path again.
 */
#include "backup/KCRun.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTimeZone>

#include "QtTestPrinters.h"
#include "backup/KCContext.h"
#include "core/KCConstants.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

// One second before midnight at UTC+9, which is 14:59:59 UTC: formatting in another zone would
// change the hour or even the day.
const QDateTime kRunDate(QDate(2024, 1, 31), QTime(23, 59, 59), QTimeZone(9 * 3600));

class KCRunTest : public ::testing::Test {
 protected:
  KCRun run(bool automatic, const QDateTime& date = kRunDate) {
    return KCRun(
        {.processDate = date, .autoFlag = automatic, .deviceID = "DEV1", .basePath = home_.path("Settings")});
  }
  testing::SettingsTestHome home_;
};

TEST_F(KCRunTest, DefaultsToAManualRunStampedNowInTheDocumentsFolder) {
  const QDateTime before = QDateTime::currentDateTimeUtc();
  const KCRun run;
  EXPECT_GE(run.processDate(), before);
  EXPECT_FALSE(run.autoFlag());
  EXPECT_EQ(run.deviceID(), "MYDEVICE");
  EXPECT_EQ(run.basePath(), home_.path("Documents/KestrumCloud/Setting"));
  EXPECT_FALSE(run.aborted());
  EXPECT_EQ(run.exportiTunesPath(), "");
}

TEST_F(KCRunTest, RunFolderCarriesTheJapanTimeStampAndTheRunKind) {
  // The same instant handed over in UTC still gives 235959, not 145959.
  EXPECT_EQ(run(true, kRunDate.toUTC()).restorePath(), home_.path("Settings/DEV1/restore/20240131235959_a"));
  EXPECT_EQ(run(false).restorePath(), home_.path("Settings/DEV1/restore/20240131235959_m"));
}

TEST_F(KCRunTest, ItemFolderPathsParseBackIntoTheSameContexts) {
  struct Case {
    bool automatic;
    KCSettingType type;
    KCAttributes attributes;
    QString name, version;
    QString expectedFolder;
  };
  const Case cases[] = {
      {false, 2, {1, 1, 0, 0}, "Safari", "7.0.3", "browser_bookmark/20240131235959_m_1100_Safari_7.0.3"},
      {true, 5, {0, 0, 1, 1}, "Thunderbird", "24.4", "mail/20240131235959_a_0011_Thunderbird_24.4"},
      {true, 11, {1, 1, 0, 0}, "", "", "desktop/20240131235959_a_1100__"},
  };
  for (const Case& c : cases) {
    const KCRun itemRun = run(c.automatic);
    KCContext context;
    context.setSettingType(c.type);
    context.setAttributes(c.attributes);
    context.setInfo({{kKCInfoKeyAppName, c.name}, {kKCInfoKeyAppVersion, c.version}});
    const QString path = itemRun.importPathWithContext(context);
    EXPECT_EQ(path, home_.path("Settings/DEV1/import/" + c.expectedFolder));

    KCContext parsed = KCContext::contextWithString(QFileInfo(path).fileName());
    // The folder name does not hold the setting type, which is in the parent folder, so it is set
    // by hand before the path can be rebuilt.
    parsed.setSettingType(c.type);
    EXPECT_EQ(parsed.processDate(), kRunDate) << c.expectedFolder.toStdString();
    EXPECT_EQ(parsed.autoFlag(), c.automatic);
    EXPECT_EQ(parsed.attributes(), c.attributes);
    EXPECT_EQ(parsed.appName(), c.name);
    EXPECT_EQ(parsed.appVersion(), c.version);
    EXPECT_EQ(itemRun.importBasePath(parsed), path);
  }
}

// The fields are split at underscores, so My_Browser adds one too many; the parsed context then
// has no date or name instead of wrongly split ones.
TEST_F(KCRunTest, AnUnderscoreInTheApplicationNameDoesNotParseBack) {
  KCContext context;
  context.setSettingType(2);
  context.setInfo({{kKCInfoKeyAppName, "My_Browser"}, {kKCInfoKeyAppVersion, "1"}});
  const KCContext parsed =
      KCContext::contextWithString(QFileInfo(run(false).importPathWithContext(context)).fileName());
  EXPECT_TRUE(parsed.isRestore());
  EXPECT_FALSE(parsed.processDate().isValid());
  EXPECT_EQ(parsed.appName(), "");
  EXPECT_EQ(parsed.browserType(), -1);
}

TEST_F(KCRunTest, NoItemFolderWithoutASettingType) {
  // An isNull() check, since comparing with "" would accept an empty string as well.
  EXPECT_TRUE(run(false).importPathWithContext(KCContext()).isNull());
  EXPECT_EQ(run(false).importBasePath(KCContext()), "");
}

}  // namespace
}  // namespace kc
