/*
 * Exercises UserDefaults on real files inside a temporary home, which also holds the standard
 * store. The first test sets one value of each kind, drops the store and reads everything back
 * through a newly opened one. The others cover the conversions of the typed readers, the
 * precedence of stored over registered values, and the refusal of values a property list cannot
 * hold. Where the content of the file itself matters, Plist reads it without going through the
 * store.
 */
#include "UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <QTimeZone>

#include "Plist.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

// Masks out the file type, so a regular file's 0100600 gives 0600; setuid, setgid and sticky bits
// stay visible. When stat fails, the test is marked failed and the zeroed struct gives 0.
mode_t modeOf(const QString& path) {
  struct stat status {};
  EXPECT_EQ(stat(QFile::encodeName(path).constData(), &status), 0);
  return status.st_mode & 07777;
}

class UserDefaultsTest : public ::testing::Test {
 protected:
  // Runs before home_ is destroyed, so the store that the reset writes out still has its folder.
  void TearDown() override { UserDefaults::resetStandardUserDefaults(); }
  testing::TempHome home_;
};

TEST_F(UserDefaultsTest, EveryTypeSurvivesARestartInAPrivateFile) {
  const QDateTime when(QDate(2024, 3, 1), QTime(8, 0, 0, 250), Qt::UTC);
  const QVariantList folders{QString("/Sync"), qlonglong(3)};
  const QVariantMap window{{"x", qlonglong(10)}, {"visible", true}};
  {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(true, "syncStartAtLaunch");
    defaults.setInteger(-90, "syncInterval");
    defaults.setDouble(2.5, "ratio");
    defaults.setObject(QString("名前"), "deviceName");
    // The explicit length is needed: the data starts with a zero byte, where a plain C string
    // would end.
    defaults.setObject(QByteArray("\x00\xff", 2), "key");
    defaults.setObject(when, "lastSync");
    defaults.setObject(folders, "userFolders");
    defaults.setObject(window, "window");
    ASSERT_TRUE(defaults.synchronize());
  }
  // From here on the values have to come from the file; without the reset the readers below could
  // answer from memory.
  UserDefaults::resetStandardUserDefaults();

  const QString path = UserDefaults::standardFilePath();
  EXPECT_EQ(path, QString::fromStdString(home_.configHome().string()) +
                      "/kestrumcloud/com.kestrumcloud.KestrumCloud.plist");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700u);
  EXPECT_EQ(Plist::readFile(path).toMap().value("syncInterval"), QVariant(qlonglong(-90)));

  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  EXPECT_TRUE(defaults.boolForKey("syncStartAtLaunch"));
  EXPECT_EQ(defaults.integerForKey("syncInterval"), -90);
  EXPECT_EQ(defaults.doubleForKey("ratio"), 2.5);
  EXPECT_EQ(defaults.stringForKey("deviceName"), QString("名前"));
  EXPECT_EQ(defaults.dataForKey("key"), QByteArray("\x00\xff", 2));
  EXPECT_EQ(defaults.dateForKey("lastSync"), when);
  EXPECT_EQ(defaults.arrayForKey("userFolders"), folders);
  EXPECT_EQ(defaults.dictionaryForKey("window"), window);
}

TEST_F(UserDefaultsTest, TypedReadersConvertLikeTheirCallersExpect) {
  UserDefaults defaults(QString::fromStdString((home_.path() / "conv.plist").string()));
  struct Case {
    QVariant stored;
    bool asBool;
    qint64 asInteger;
    QString asString;
  };
  const Case cases[] = {
      {QVariant(), false, 0, QString()},
      {true, true, 1, QString()},
      {qlonglong(2), true, 2, "2"},
      {qlonglong(0), false, 0, "0"},
      {1.75, true, 1, "1.75"},
      {QString("YES"), true, 0, "YES"},
      {QString("no"), false, 0, "no"},
      {QString("true"), true, 0, "true"},
      {QString(" 12abc"), true, 12, " 12abc"},
      {QString("007"), true, 7, "007"},
      {QString("0"), false, 0, "0"},
      {QByteArray("1"), false, 0, QString()},
      {QVariantList{qlonglong(1)}, false, 0, QString()},
  };
  for (const Case& c : cases) {
    // The invalid QVariant of the first case removes the key, so that row shows the answers for an
    // absent key.
    defaults.setObject(c.stored, "value");
    SCOPED_TRACE(c.stored.toString().toStdString());
    EXPECT_EQ(defaults.boolForKey("value"), c.asBool);
    EXPECT_EQ(defaults.integerForKey("value"), c.asInteger);
    EXPECT_EQ(defaults.stringForKey("value"), c.asString);
    // QString compares a null and an empty text as equal, so the null result needs a check of its
    // own.
    EXPECT_EQ(defaults.stringForKey("value").isNull(), c.asString.isNull());
  }
  defaults.setObject(QString("x"), "value");
  EXPECT_TRUE(defaults.dataForKey("value").isNull());
  EXPECT_FALSE(defaults.dateForKey("value").isValid());
  EXPECT_TRUE(defaults.arrayForKey("value").isEmpty());
  EXPECT_TRUE(defaults.dictionaryForKey("value").isEmpty());
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerOnlyForUnsetKeysAndAreNotStored) {
  const QString path = QString::fromStdString((home_.path() / "reg.plist").string());
  {
    UserDefaults defaults(path);
    defaults.registerDefaults({{"syncInterval", qlonglong(60)}, {"syncMusic", true}});
    EXPECT_EQ(defaults.integerForKey("syncInterval"), 60);
    defaults.setInteger(120, "syncInterval");
    EXPECT_EQ(defaults.integerForKey("syncInterval"), 120);
    // Removing the stored 120 uncovers the registered 60, not 0.
    defaults.removeObjectForKey("syncInterval");
    EXPECT_EQ(defaults.integerForKey("syncInterval"), 60);
    // A stored false is still a value and hides the registered true.
    defaults.setBool(false, "syncMusic");
    EXPECT_FALSE(defaults.boolForKey("syncMusic"));
    ASSERT_TRUE(defaults.synchronize());
  }
  EXPECT_EQ(Plist::readFile(path), QVariant(QVariantMap{{"syncMusic", false}}));
}

TEST_F(UserDefaultsTest, ValuesAPropertyListCannotHoldAreRefused) {
  UserDefaults defaults(QString::fromStdString((home_.path() / "bad.plist").string()));
  defaults.setObject(QString("kept"), "value");
  EXPECT_FALSE(defaults.setObject(QVariant::fromValue(QSize(1, 1)), "value"));
  // An invalid QVariant by itself would remove the key; inside a list it makes the whole list
  // refused, and the text stored before stays.
  EXPECT_FALSE(defaults.setObject(QVariantList{QVariant()}, "value"));
  EXPECT_EQ(defaults.stringForKey("value"), "kept");
  EXPECT_TRUE(defaults.synchronize());
}

}  // namespace
}  // namespace kc
