/*
 * Runs the login item functions against a temporary home with real files. The fixture creates
 * program files, because an item resolves only while its program exists, and looks into the
 * autostart folder directly, so the tests see both the results and the files behind them. Covered
 * are the full round trip, awkward characters, items that must be skipped, and failures.
 */
#include "LoginItems.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>

#include "AppLog.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

namespace fs = std::filesystem;
constexpr LoginItemList kSession = LoginItemList::SessionLoginItems;

class LoginItemsTest : public ::testing::Test {
 protected:
  // A program file that exists, named as given.
  QString program(const std::string& name) {
    // The name may contain a folder, as in "sub/gone"; its parents are created first.
    const fs::path path = home_.path() / "apps" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    return QString::fromStdString(path.string());
  }
  // Gives an empty text when the file cannot be opened, so a contains() check on it fails.
  QString itemText(const QString& name) const {
    QFile file(loginItemsFolder(kSession) + "/" + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // Lists every file, not just desktop entries, so stray files would show up too.
  QStringList itemFiles() const {
    return QDir(loginItemsFolder(kSession)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }

  // Holds the programs and, through configHome(), the autostart folder.
  testing::TempHome home_;
};

TEST_F(LoginItemsTest, RoundTripThroughTheAutostartFolder) {
  const QString app = program("kestrum-cloud");
  EXPECT_EQ(loginItemsFolder(kSession), QString::fromStdString((home_.configHome() / "autostart").string()));
  EXPECT_FALSE(ExistsLoginItem(app, kSession));
  // Removing something that is not listed counts as success.
  EXPECT_EQ(DelLoginItem(app, kSession), 0);

  EXPECT_EQ(AddLoginItem(app, kSession), 0);
  EXPECT_TRUE(ExistsLoginItem(app, kSession));
  // The match is textual, so a trailing slash makes another path.
  EXPECT_FALSE(ExistsLoginItem(app + "/", kSession));
  EXPECT_EQ(itemFiles(), QStringList{"kestrum-cloud.desktop"});
  // The session starts the program with the argument that marks a start as a login item.
  EXPECT_TRUE(itemText("kestrum-cloud.desktop").contains("\nExec=\"" + app + "\" --autostart\n"));
  // A second add succeeds without writing a second file.
  EXPECT_EQ(AddLoginItem(app, kSession), 0);
  EXPECT_EQ(itemFiles().size(), 1);

  EXPECT_EQ(DelLoginItem(app, kSession), 0);
  EXPECT_FALSE(ExistsLoginItem(app, kSession));
  EXPECT_TRUE(itemFiles().isEmpty());
}

// Each name exercises a layer of the Exec encoding. "percent%U%%" is stored with every "%"
// doubled, and "back\slash" ends up with four backslashes; both must decode to the original path.
TEST_F(LoginItemsTest, PathsWithCharactersThatNeedQuotingRoundTrip) {
  const QStringList apps = {program("with space"),  program("quote\"and`tick"), program("dollar$HOME"),
                            program("percent%U%%"), program("back\\slash"),     program("tab\there")};
  for (const QString& app : apps) ASSERT_EQ(AddLoginItem(app, kSession), 0) << app.toStdString();
  for (const QString& app : apps) EXPECT_TRUE(ExistsLoginItem(app, kSession)) << app.toStdString();
  EXPECT_EQ(itemFiles().size(), apps.size());
  for (const QString& app : apps) EXPECT_EQ(DelLoginItem(app, kSession), 0);
  EXPECT_TRUE(itemFiles().isEmpty());
}

TEST_F(LoginItemsTest, ItemsThatDoNotResolveAreSkippedByTheTestAndTheRemoval) {
  const QString app = program("gone");
  const QString twin = program("sub/gone");  // same file name, another folder
  ASSERT_EQ(AddLoginItem(app, kSession), 0);
  ASSERT_EQ(AddLoginItem(twin, kSession), 0);
  // The twin took the numbered name as "gone.desktop" existed; it sorts first because "-" comes
  // before ".".
  EXPECT_EQ(itemFiles(), (QStringList{"gone-2.desktop", "gone.desktop"}));
  const fs::path folder = home_.configHome() / "autostart";
  // A bare command is not an absolute path, so this item does not resolve.
  std::ofstream(folder / "other.desktop") << "[Desktop Entry]\nType=Application\nExec=some-applet --flag\n";
  std::ofstream(folder / "hidden.desktop")
      << "[Desktop Entry]\nExec=" << twin.toStdString() << "\nHidden=true\n";
  std::ofstream(folder / "not-an-entry.txt") << "Exec=" << app.toStdString() << "\n";

  // From here on "gone.desktop" points to a missing program.
  fs::remove(app.toStdString());
  AppLog::Capture log;
  EXPECT_FALSE(ExistsLoginItem(app, kSession));
  EXPECT_TRUE(log.contains("Failed:LSSharedFileListItemResolve[err="));
  // Reports success although nothing matched, and the file is left alone.
  EXPECT_EQ(DelLoginItem(app, kSession), 0);
  EXPECT_TRUE(fs::exists(folder / "gone.desktop"));

  EXPECT_TRUE(ExistsLoginItem(twin, kSession));
  EXPECT_EQ(DelLoginItem(twin, kSession), 0);
  EXPECT_FALSE(fs::exists(folder / "gone-2.desktop"));
  // This entry names the same program but is marked hidden, so removal passes it over.
  EXPECT_TRUE(fs::exists(folder / "hidden.desktop"));
}

TEST_F(LoginItemsTest, FailuresAreReportedThroughTheResults) {
  EXPECT_EQ(AddLoginItem("relative/app", kSession), -1);
  // An empty path is not absolute either.
  EXPECT_EQ(AddLoginItem("", kSession), -1);
  EXPECT_TRUE(itemFiles().isEmpty());

  // The list cannot be opened when its folder is taken by a file.
  std::ofstream(home_.configHome() / "autostart") << "not a folder";
  // itemFiles finds a file where the folder should be and gives no list, which the three functions
  // report in their own ways: -1, false and -1.
  const QString app = program("app");
  AppLog::Capture log;
  EXPECT_EQ(AddLoginItem(app, kSession), -1);
  EXPECT_FALSE(ExistsLoginItem(app, kSession));
  EXPECT_EQ(DelLoginItem(app, kSession), -1);
  EXPECT_TRUE(log.contains("Failed:LSSharedFileListCreate"));
}

}  // namespace
}  // namespace kc
