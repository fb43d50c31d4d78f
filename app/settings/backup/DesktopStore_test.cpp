// A desktop item imported or restored into the desktop's own settings store (GSettings' default
// backend), each time in a process of its own with the store its environment picks: only a
// picture the store keeps for good counts as set, and a process started afterwards reads it back. The test
// runs on a session bus of its own (testsupport/on-private-session-bus), whose dconf service keeps its
// database in the test's own home.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "GnomeScreenSaver.h"
#include "QtTestPrinters.h"
#include "adapters/KCDesktop.h"
#include "testsupport/MissingSystemService.h"
#include "testsupport/TestPictures.h"

namespace kc {
namespace {

constexpr const char* kPictureKey = "picture-uri";
constexpr const char* kItemName = "20260301091500_m_1100__";

struct Outcome {
  int exitCode = -1;
  QString output;
};

Outcome run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return {-1, "did not finish: " + program};
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

class DesktopStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("KC_PRIVATE_SESSION_BUS"))
      KC_MISSING_SYSTEM_SERVICE("no session bus of the test's own (see on-private-session-bus)");
    if (QStandardPaths::findExecutable("gsettings").isEmpty())
      KC_MISSING_SYSTEM_SERVICE("gsettings is not installed (libglib2.0-bin)");
    ASSERT_TRUE(items_.isValid());
    testing::writeDesktopItem(item_, {{"wallpaper", QVariantMap{{"path", "/home/someone/Pictures/sea.png"}}}},
                              {{"sea.png", testing::pictureBytes("PNG", Qt::blue)}});
  }

  // The session's environment with the desktop's settings in dconf: what a login has.
  static QProcessEnvironment inDconf() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("GSETTINGS_BACKEND", "dconf");
    return environment;
  }

  // The item imported (as the import window does) or restored (by a restore run).
  Outcome apply(const char* way, const QProcessEnvironment& environment) const {
    const QStringList arguments =
        QString(way) == "import" ? QStringList{way, item_} : QStringList{way, items_.path(), kItemName};
    return run(KC_APPLY_DESKTOP_ITEM, arguments, environment);
  }
  // The desktop's picture as another program of the session reads it.
  static QString storedPicture() {
    return run("gsettings", {"get", "org.gnome.desktop.background", kPictureKey}, inDconf()).output;
  }

  QTemporaryDir items_;
  const QString item_ = items_.filePath(QStringLiteral("DEV1/import/desktop/") + kItemName);
};

constexpr const char* kWays[] = {"import", "restore"};

TEST_F(DesktopStoreTest, APictureDconfStoresIsThereForTheNextProcess) {
  const QString restored = QDir(KCDesktop::restoredPicturesPath()).filePath("sea.png");
  const QString set = "'" + QUrl::fromLocalFile(restored).toString(QUrl::FullyEncoded) + "'";
  for (const char* way : kWays) {
    SCOPED_TRACE(way);
    run("gsettings", {"reset", "org.gnome.desktop.background", kPictureKey}, inDconf());
    ASSERT_NE(storedPicture(), set);

    const Outcome applied = apply(way, inDconf());

    EXPECT_EQ(applied.exitCode, 0) << applied.output.toStdString();
    EXPECT_EQ(applied.output, QString());
    EXPECT_EQ(storedPicture(), set);
  }
}

// On a second home the lock screen's picture comes back from the item's own archive, and the
// wallpaper keeps its placement, as another program of the session reads them.
TEST_F(DesktopStoreTest, TheLockScreensPictureAndThePlacementAreThereForTheNextProcess) {
  const QVariantMap wallpaper{{"path", "/home/someone/Pictures/sea.png"},
                              {"options", QVariantMap{{"picture-options", "scaled"}}}};
  const QVariantMap screensaver{{"path", "/home/someone/Pictures/lock.png"},
                                {"module_name", GnomeScreenSaver::kModule}};
  testing::writeDesktopItem(item_, {{"wallpaper", wallpaper}, {"screensaver", screensaver}},
                            {{"sea.png", testing::pictureBytes("PNG", Qt::blue)},
                             {"screensaver/lock.png", testing::pictureBytes("PNG", Qt::darkRed)}});
  const QString lock = QDir(KCDesktop::restoredPicturesPath()).filePath("screensaver/lock.png");
  const auto stored = [](const char* schema, const char* key) {
    return run("gsettings", {"get", schema, key}, inDconf()).output;
  };
  for (const char* way : kWays) {
    SCOPED_TRACE(way);
    run("gsettings", {"reset", "org.gnome.desktop.background", "picture-options"}, inDconf());
    run("gsettings", {"reset", GnomeScreenSaver::kModule, kPictureKey}, inDconf());
    ASSERT_NE(stored("org.gnome.desktop.background", "picture-options"), "'scaled'");

    const Outcome applied = apply(way, inDconf());

    EXPECT_EQ(applied.exitCode, 0) << applied.output.toStdString();
    EXPECT_EQ(stored("org.gnome.desktop.background", "picture-options"), "'scaled'");
    EXPECT_EQ(stored(GnomeScreenSaver::kModule, kPictureKey),
              "'" + QUrl::fromLocalFile(lock).toString(QUrl::FullyEncoded) + "'");
  }
}

TEST_F(DesktopStoreTest, APictureTheDesktopWouldNotKeepFailsTheItemSayingWhy) {
  QTemporaryDir noBus;
  QTemporaryDir noSchemas;
  struct Case {
    const char* name;
    QProcessEnvironment environment;
    QString reason;  // the beginning of the reason after the item's error text
  };
  QProcessEnvironment withoutBus = inDconf();
  withoutBus.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + noBus.filePath("bus"));
  QProcessEnvironment inMemory = inDconf();
  inMemory.insert("GSETTINGS_BACKEND", "memory");
  QProcessEnvironment withoutSchemas = inDconf();
  withoutSchemas.insert("XDG_DATA_DIRS", noSchemas.path());
  withoutSchemas.remove("GSETTINGS_SCHEMA_DIR");
  const Case cases[] = {
      {"dconf with no session bus", withoutBus, "no session bus to store the desktop's settings on (dconf)"},
      {"GLib's memory backend", inMemory, "the desktop's settings are only kept in memory here"},
      {"no background schema", withoutSchemas, kNoDesktopPictureText},
  };
  const QString before = storedPicture();
  for (const char* way : kWays) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way) + ", " + c.name);
      const Outcome applied = apply(way, c.environment);

      EXPECT_EQ(applied.exitCode, 1) << applied.output.toStdString();
      EXPECT_TRUE(applied.output.startsWith(QString::fromUtf8("（インポート）") + c.reason))
          << applied.output.toStdString();
      EXPECT_EQ(storedPicture(), before);
    }
  }
}

}  // namespace
}  // namespace kc
