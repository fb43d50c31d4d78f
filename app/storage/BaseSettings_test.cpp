/*
 * Checks the conversion of the reply with literal JSON, and the seeding against user defaults
 * whose file lies in a temporary directory. The seeding cases preset some preferences, seed from a
 * small map and read the values back, so that values kept, values given and preferences left alone
 * are told apart.
 */
#include "BaseSettings.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace kc {
namespace {

// Text that does not parse gives an empty array, so a typo in a literal looks like an empty list.
QJsonValue list(const char* json) { return QJsonDocument::fromJson(json).array(); }

TEST(BaseSettingsTest, ReplyListBecomesAMapWithTheSyncFoldersFilledIn) {
  const BaseSettingMap settings = BaseSettings::fromReply(
      list(R"([{"settingId":"file_sync","status":"enable"},{"settingId":"photo","status":"default_on"},
               {"settingId":"file_sync","status":"disable"},{"settingId":"orphan"},{"status":"enable"},
               {"settingId":7,"status":"limit_on"}])"));
  // The five usable parts come out as three entries: the second "file_sync" replaces the first,
  // "orphan" and the object without an id are dropped, and the number 7 becomes the text "7". Five
  // of the six folder ids are then filled in, and "photo" keeps its own status.
  const BaseSettingMap expected = {{"file_sync", "disable"}, {"photo", "default_on"}, {"7", "limit_on"},
                                   {"animation", "disable"}, {"desktop", "disable"},  {"music", "disable"},
                                   {"document", "disable"},  {"folder", "disable"}};
  EXPECT_EQ(settings, expected);
  EXPECT_EQ(BaseSettings::fromReply(QJsonValue()).size(), 6);
}

class SeedTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  // Declared after dir_, whose path its initializer reads.
  UserDefaults defaults_{QString::fromStdString(dir_.str()) + "/defaults.plist"};
};

TEST_F(SeedTest, StatusesGiveFirstValuesOnlyToUnsetPreferences) {
  // Both presets differ from what the map would seed (90 and true), so an overwrite would show
  // below.
  defaults_.setInteger(60, "syncInterval");
  defaults_.setBool(false, "backupBrowser");
  BaseSettings::seedPreferences({{"time_setting", "default_num90"},
                                 {"band_limitation", "limit_on"},
                                 {"sync_startup", "default_off"},
                                 {"browser", "default_on"},
                                 {"animation", "disable"},
                                 {"desktop", "default_on"},
                                 {"folder", "default_on"},
                                 {"e_mail", "enable"}},
                                defaults_);
  EXPECT_EQ(defaults_.objectForKey("syncInterval"), QVariant(qint64(60)));
  EXPECT_EQ(defaults_.objectForKey("backupBrowser"), QVariant(false));
  EXPECT_EQ(defaults_.objectForKey("downloadBandLimit"), QVariant(true));
  EXPECT_EQ(defaults_.objectForKey("uploadBandLimit"), QVariant(true));
  EXPECT_EQ(defaults_.objectForKey("syncStartAtLaunch"), QVariant(false));
  EXPECT_EQ(defaults_.objectForKey("syncDesktop"), QVariant(true));
  // "disable" and "enable" are not on/off statuses, and the map has no "music" or "i_tunes" at
  // all.
  for (const char* unset : {"syncMovies", "backupMail", "syncMusic", "backupiTunes"})
    EXPECT_FALSE(defaults_.objectForKey(unset).isValid()) << unset;
}

TEST_F(SeedTest, IntervalStatusesSeedIntegers) {
  const struct {
    const char* status;
    QVariant value;
  } cases[] = {{"disable", qint64(0)},          {"default_num60", qint64(60)},
               {"default_num90", qint64(90)},   {"default_num120", qint64(120)},
               {"default_num180", qint64(180)}, {"default_num30", QVariant()},
               {"enable", QVariant()}};
  for (const auto& test : cases) {
    // Without this the 0 from the first case would count as set and block the later ones.
    defaults_.removeObjectForKey("syncInterval");
    BaseSettings::seedPreferences({{"time_setting", test.status}}, defaults_);
    const QVariant stored = defaults_.objectForKey("syncInterval");
    EXPECT_EQ(stored, test.value) << test.status;
    // QVariant compares numbers across types, so 0 would also equal false; the type check rules
    // out a stored boolean.
    if (stored.isValid()) {
      EXPECT_NE(stored.typeId(), QMetaType::Bool) << test.status;
    }
  }
}

}  // namespace
}  // namespace kc
