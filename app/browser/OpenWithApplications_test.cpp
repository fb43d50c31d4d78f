// The open-with lookup on a fixture of desktop entries in a private XDG data home and two data
// folders: which applications a file name offers, in which order, and the submenu titles.
#include "OpenWithApplications.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {

// GoogleTest finds PrintTo by argument-dependent lookup, so it stands in kc beside the type.
// Inside the unnamed namespace below it would not be found, and a failed comparison would print
// raw bytes.
void PrintTo(const OpenWithApplication& application, std::ostream* out) {
  *out << "{" << application.desktopFilePath.toStdString() << ", " << application.name.toStdString() << ", "
       << application.iconName.toStdString() << "}";
}

namespace {

// SetUp() fills three applications folders before each test: home is searched before first, and
// first before second. Entries that share an id across folders show which one wins, and the
// remaining entries each try one reason to be offered or left out.
class OpenWithApplicationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The extra text follows a line break, so it brings its own at its end. The icon comes from
    // the name in lower case with hyphens for spaces: "Zed Editor" gives "zed-editor".
    const QString entry = "[Desktop Entry]\nType=%1\nName=%2\nName[de]=Lokal\nIcon=%3\nMimeType=%4\n%5";
    const auto write = [&](const QString& path, const QString& type, const QString& name,
                           const QString& mimeTypes, const QString& extra = {}) {
      QFileInfo(path).dir().mkpath(".");
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(entry.arg(type, name, name.toLower().replace(' ', '-'), mimeTypes, extra).toUtf8());
    };
    write(home("editor.desktop"), "Application", "Zed Editor", "text/plain;");
    // It has the same id as the entry in home, which comes first, so "Shadowed" is in none of the
    // expected lists.
    write(first("editor.desktop"), "Application", "Shadowed", "text/plain;");
    // The id "tools-viewer.desktop" twice: in a subfolder first, then flat.
    write(first("tools/viewer.desktop"), "Application", "viewer 10", "text/plain;image/png;");
    write(second("tools-viewer.desktop"), "Application", "Shadowed Too", "text/plain;");
    // An alias of text/csv, which derives from text/plain.
    write(first("reader.desktop"), "Application", "Viewer 9", "text/x-csv;");
    // Hidden=true in home counts as deleting the id, so the visible gone.desktop in first must not
    // appear either.
    write(home("gone.desktop"), "Application", "Gone", "", "Hidden=true\n");
    write(first("gone.desktop"), "Application", "Gone Too", "text/plain;");
    write(first("quiet.desktop"), "Application", "Quiet", "text/plain;", "NoDisplay=true\n");
    write(first("console.desktop"), "Application", "Console Editor", "text/plain;", "Terminal=true\n");
    // Its MimeType matches, but its Type is not Application, so no list expects it.
    write(first("link.desktop"), "Link", "Link", "text/plain;");
    write(first("paint.desktop"), "Application", "Paint", "image/png;");
    // The file gets a backslash and an s, the desktop entry escape for a space, so the expected
    // name is "Two Words".
    write(first("escaped.desktop"), "Application", "Two\\sWords", "image/png;");
    ASSERT_FALSE(mimeDatabase_.isEmpty()) << "no type database on this system";
    // With the variables moved, the system's mime folder is off the search path; the link puts it
    // back under a folder that XDG_DATA_DIRS names.
    ASSERT_TRUE(QFile::link(mimeDatabase_, root("first/mime")));
  }

  QString home(const QString& name) const { return root("home/applications/" + name); }
  QString first(const QString& name) const { return root("first/applications/" + name); }
  QString second(const QString& name) const { return root("second/applications/" + name); }
  QString root(const QString& path) const { return QString::fromStdString(dir_.str()) + "/" + path; }

  // The system's type database, found before the data folders move, is lent to the fixture.
  const QString mimeDatabase_ =
      QStandardPaths::locate(QStandardPaths::GenericDataLocation, "mime", QStandardPaths::LocateDirectory);
  // Declared before the two variables because their values are built from its path; on destruction
  // they go first, while the folder still exists.
  testing::TempDir dir_;
  testing::ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.str() + "/home"};
  testing::ScopedEnv dataDirs_{"XDG_DATA_DIRS", dir_.str() + "/first:" + dir_.str() + "/second"};
};

QStringList namesOf(const QList<OpenWithApplication>& applications) {
  QStringList names;
  for (const OpenWithApplication& application : applications) names.append(application.name);
  return names;
}

// notes.txt is text/plain, so "Viewer 9", which lists just the CSV alias, is missing there and
// joins for table.csv. Comparing digit by digit would put "viewer 10" ahead of "Viewer 9".
TEST_F(OpenWithApplicationsTest, TheApplicationsOfTheTypeOrAParentTypeByName) {
  const struct {
    const char* fileName;
    QStringList names;
  } cases[] = {
      {"notes.txt", {"viewer 10", "Zed Editor"}},
      // text/csv derives from text/plain; numbers by value, letter case ignored.
      {"table.csv", {"Viewer 9", "viewer 10", "Zed Editor"}},
      {"photo.PNG", {"Paint", "Two Words", "viewer 10"}},
      {"no-extension", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    EXPECT_EQ(namesOf(openWithApplications(c.fileName)), c.names);
  }
}

TEST_F(OpenWithApplicationsTest, AnEntryGivesItsPathAndIcon) {
  EXPECT_EQ(openWithApplications("notes.txt"),
            (QList<OpenWithApplication>{{first("tools/viewer.desktop"), "viewer 10", "viewer-10"},
                                        {home("editor.desktop"), "Zed Editor", "zed-editor"}}));
}

TEST(OpenWithTitleTest, TheVersionInParenthesesWhenThereIsOne) {
  EXPECT_EQ(openWithTitle("Editor", "2.1"), "Editor (2.1)");
  EXPECT_EQ(openWithTitle("Editor", ""), "Editor");
}

}  // namespace
}  // namespace kc
