#include "backup/KCContext.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include "QtTestPrinters.h"
#include "backup/KCRun.h"
#include "core/KCConstants.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

TEST(KCAttributes, TextForm) {
  EXPECT_EQ(CreateKCAttributes(1, 1, 0, 0).description(), "1100");
  EXPECT_EQ(CreateKCAttributes(0, 0, 1, 1).description(), "0011");
  EXPECT_EQ(KCAttributes::attributesWithString("0a10"), KCAttributes(0, 0, 1, 0));
  EXPECT_EQ(KCAttributes::attributesWithString("3100"), KCAttributes(3, 1, 0, 0));
  for (const char* bad : {"00001", "00g1", "", "110"})
    EXPECT_FALSE(KCAttributes::attributesWithString(bad)) << bad;
}

TEST(KCContext, ParsedNames) {
  struct Case {
    const char* name;
    bool automatic;
    std::optional<KCAttributes> attributes;
    const char* appName;
    const char* appVersion;
    int browserType;
    int mailerType;
  };
  const Case cases[] = {
      {"20240131235959_m_1100_Safari_7.0.3", false, KCAttributes(1, 1, 0, 0), "Safari", "7.0.3", 0, -1},
      {"20240131235959_a_0011_Thunderbird_24.4", true, KCAttributes(0, 0, 1, 1), "Thunderbird", "24.4", -1,
       1},
      {"20240131235959_a_1000__", true, KCAttributes(1, 0, 0, 0), "", "", -1, -1},
      {"20240131235959_a_1000_Chrome_", true, KCAttributes(1, 0, 0, 0), "", "", 2, -1},
      {"20240131235959_a_10x0_Mail_8", true, std::nullopt, "Mail", "8", -1, 0},
  };
  for (const Case& c : cases) {
    const KCContext context = KCContext::contextWithString(c.name);
    EXPECT_EQ(context.string(), c.name);
    EXPECT_TRUE(context.isRestore());
    EXPECT_EQ(context.processDate(), QDateTime(QDate(2024, 1, 31), QTime(14, 59, 59), QTimeZone::utc()))
        << c.name;
    EXPECT_EQ(context.autoFlag(), c.automatic) << c.name;
    EXPECT_EQ(context.attributes(), c.attributes) << c.name;
    EXPECT_EQ(context.appName(), c.appName) << c.name;
    EXPECT_EQ(context.appVersion(), c.appVersion) << c.name;
    EXPECT_EQ(context.browserType(), c.browserType) << c.name;
    EXPECT_EQ(context.mailerType(), c.mailerType) << c.name;
    EXPECT_EQ(context.settingType(), KCSettingTypeNone);
    EXPECT_EQ(context.resultType(), KCResultTypeNone);
  }
}

TEST(KCContext, ANameOfAnotherShapeKeepsOnlyItsText) {
  for (const char* name : {"20240131235959_a_1100_My_App_1", "garbage", ""}) {
    const KCContext context = KCContext::contextWithString(name);
    EXPECT_EQ(context.string(), name);
    EXPECT_TRUE(context.isRestore());
    EXPECT_FALSE(context.autoFlag());
    EXPECT_FALSE(context.processDate().isValid());
    EXPECT_FALSE(context.attributes());
    EXPECT_EQ(context.appName(), "");
    EXPECT_EQ(context.browserType(), -1);
    EXPECT_EQ(context.mailerType(), -1);
  }
}

TEST(KCContext, DescriptionResultAndImportBasePath) {
  testing::SettingsTestHome home;
  const KCRun run({.deviceID = "DEV", .basePath = "/base"});

  KCContext context;
  EXPECT_FALSE(context.isRestore());
  EXPECT_EQ(context.attributes(), KCAttributes::emptyAttributes());
  EXPECT_EQ(run.importBasePath(context), "");
  context.setSettingType(2);
  EXPECT_EQ(context.description(), "browser_bookmark");
  EXPECT_EQ(run.importBasePath(context), "");
  context.setInfo({{kKCInfoKeyAppName, "Safari"}, {kKCInfoKeyAppVersion, "7"}});
  EXPECT_EQ(context.description(), "browser_bookmark : Safari");
  context.succeed();
  EXPECT_EQ(context.resultType(), KCResultTypeSuccess);
  context.fail();
  EXPECT_EQ(context.resultType(), KCResultTypeFailure);

  KCContext parsed = KCContext::contextWithString("20240131235959_m_1100__");
  parsed.setSettingType(11);
  EXPECT_EQ(run.importBasePath(parsed), "/base/DEV/import/desktop/20240131235959_m_1100__");
}

TEST(KCContext, NewContextsTakeTheirRunWhenGivenOne) {
  testing::SettingsTestHome home;
  const QDateTime date = QDateTime::currentDateTimeUtc();
  KCContext context;
  EXPECT_FALSE(context.autoFlag());
  EXPECT_FALSE(context.processDate().isValid());
  context.setRun(KCRun({.processDate = date, .autoFlag = true}));
  EXPECT_TRUE(context.autoFlag());
  EXPECT_EQ(context.processDate(), date);
}

}  // namespace
}  // namespace kc
