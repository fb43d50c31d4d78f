/*
 * Tests defaultProfile() by building a profiles folder on disk, writing installs.ini and
 * profiles.ini into it and comparing the folder that comes back. Two tests are tables whose rows
 * each get a home of their own; they cover the order in which the sources are tried and the paths
 * that are refused. The last one sets file times to decide between two installs.
 */
#include "core/MozillaProfiles.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

struct Case {
  const char* name;
  QStringList folders;  // profile folders made in the profiles folder ("/..." in the home)
  QByteArray installsIni;
  QByteArray profilesIni;
  QString expected;  // relative to the profiles folder, "/..." to the home; "" for none
};

TEST(MozillaProfiles, TheProfileTheProgramStartsWith) {
  // In the third case installs.ini names a folder that is gone and profiles.ini has no install
  // section, so the profile sections decide: c.work wins over the earlier a.default through its
  // Default=1. In the last case a.default exists but is not found, because the search by folder
  // name runs only when neither ini file is there.
  const std::vector<Case> cases = {
      {"installs.ini names the profile in use beside the unused .default",
       {"a.default", "b.default-esr"},
       "[3B6073811A6ABF12]\nDefault=b.default-esr\nLocked=1\n",
       "[Profile1]\nName=default\nIsRelative=1\nPath=a.default\nDefault=1\n\n"
       "[Profile0]\nName=default-esr\nIsRelative=1\nPath=b.default-esr\n",
       "b.default-esr"},
      {"without installs.ini, the install section of profiles.ini",
       {"a.default", "b.default-default"},
       "",
       "[Profile1]\nPath=a.default\nDefault=1\n[InstallFDC34C9F024745EB]\nDefault=b.default-default\n",
       "b.default-default"},
      {"an install's default that is gone, then the profile marked Default=1",
       {"a.default", "c.work"},
       "[X]\nDefault=gone.default-esr\n",
       "[Profile0]\nIsRelative=1\nPath=a.default\n[Profile1]\nIsRelative=1\nPath=c.work\nDefault=1\n",
       "c.work"},
      {"an absolute path",
       {"/elsewhere/p"},
       "",
       "[Profile0]\nIsRelative=0\nPath=%HOME%/elsewhere/p\nDefault=1\n",
       "/elsewhere/p"},
      {"no Default=1: the first profile",
       {"x.one", "y.two"},
       "",
       "[Profile0]\nPath=y.two\n[Profile1]\nPath=x.one\n",
       "y.two"},
      {"no ini file: the first .default folder by name",
       {"b.default", "a.default-esr", "c.default"},
       "",
       "",
       "b.default"},
      {"profiles.ini naming nothing that exists",
       {"a.default"},
       "",
       "[Profile0]\nPath=gone\nDefault=1\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SettingsTestHome home;
    const QString profiles = home.makeDir("profiles");
    for (const QString& folder : c.folders)
      home.makeDir(folder.startsWith('/') ? folder.mid(1) : "profiles/" + folder);
    // Empty text means that the file is not written at all. An empty file would still count as
    // existing and keep the search by folder name from running.
    if (!c.installsIni.isEmpty()) home.writeFile("profiles/installs.ini", c.installsIni);
    if (!c.profilesIni.isEmpty())
      home.writeFile("profiles/profiles.ini",
                     QByteArray(c.profilesIni).replace("%HOME%", home.path("").toUtf8()));
    const QString expected = c.expected.isEmpty()         ? ""
                             : c.expected.startsWith('/') ? home.path(c.expected.mid(1))
                                                          : QDir(profiles).filePath(c.expected);
    EXPECT_EQ(MozillaProfiles::defaultProfile(profiles).toStdString(),
              QDir::cleanPath(expected).toStdString());
  }
}

// A path of the ini files never leads the profile out of the profiles folder or through a link.
TEST(MozillaProfiles, OnlySoundProfilePathsAreTaken) {
  struct PathCase {
    const char* name;
    const char* installsDefault;  // installs.ini's Default; "" for no installs.ini
    const char* isRelative;
    const char* path;  // profiles.ini's Path; %HOME% for the home
    QString expected;  // as in Case
  };
  // "gone/../inside" is accepted although "gone" does not exist, because the path is cleaned as
  // text before the disk is asked. "linked-parent/p" is itself a real folder, so the link check on
  // it passes; only its canonical path, outside/p, shows that it left the profiles folder.
  // Absolute paths may lie anywhere, but "inside" with IsRelative=0 is neither relative nor
  // absolute and is refused.
  const PathCase cases[] = {
      {"relative, inside", "", "1", "inside", "inside"},
      {"relative, back inside through ..", "", "1", "gone/../inside", "inside"},
      {"relative, out through ..", "", "1", "../outside", ""},
      {"relative, a linked profile folder", "", "1", "linked", ""},
      {"relative, through a linked folder", "", "1", "linked-parent/p", ""},
      {"installs.ini, out through ..", "../outside", "1", "gone", ""},
      {"absolute, a real folder", "", "0", "%HOME%/outside", "/outside"},
      {"absolute, a link to a folder", "", "0", "%HOME%/outside-link", ""},
      {"IsRelative=0 with a relative path", "", "0", "inside", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SettingsTestHome home;
    const QString profiles = home.makeDir("profiles");
    home.makeDir("profiles/inside");
    // The targets outside really exist, so an empty result comes from the path being refused and
    // not from a missing folder.
    home.makeDir("outside/p");
    ASSERT_TRUE(QFile::link(home.path("outside"), home.path("profiles/linked")));
    ASSERT_TRUE(QFile::link(home.path("outside"), home.path("profiles/linked-parent")));
    ASSERT_TRUE(QFile::link(home.path("outside"), home.path("outside-link")));
    if (*c.installsDefault)
      home.writeFile("profiles/installs.ini", QByteArray("[X]\nDefault=") + c.installsDefault + "\n");
    // This is the only profile section, so once its path is refused nothing remains to fall back
    // on and the result is empty.
    home.writeFile("profiles/profiles.ini",
                   QString("[Profile0]\nIsRelative=%1\nPath=%2\nDefault=1\n")
                       .arg(c.isRelative, QString(c.path).replace("%HOME%", home.path("")))
                       .toUtf8());
    const QString expected = c.expected.isEmpty()         ? ""
                             : c.expected.startsWith('/') ? home.path(c.expected.mid(1))
                                                          : QDir(profiles).filePath(c.expected);
    EXPECT_EQ(MozillaProfiles::defaultProfile(profiles).toStdString(),
              QDir::cleanPath(expected).toStdString());
  }
}

// Two installs of the program (two builds) each name a profile: the one used last wins.
TEST(MozillaProfiles, OfTwoInstallsTheProfileUsedLast) {
  testing::SettingsTestHome home;
  const QString older = home.writeFile("profiles/old.default-release/prefs.js");
  const QString newer = home.writeFile("profiles/new.default-esr/prefs.js");
  // The older profile is named first, so taking simply the first existing default would give the
  // wrong answer.
  home.writeFile("profiles/installs.ini", "[A]\nDefault=old.default-release\n[B]\nDefault=new.default-esr\n");
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The times are set a day apart because files written in quick succession may carry equal ones.
  // The comparison is strict, so a tie would keep the profile met first, old.default-release.
  for (const auto& [file, time] : {std::pair{older, now.addDays(-1)}, std::pair{newer, now}}) {
    QFile prefs(file);
    ASSERT_TRUE(prefs.open(QIODevice::ReadWrite));
    // Qt sets file times only on an open file; ReadWrite opens it without truncating.
    ASSERT_TRUE(prefs.setFileTime(time, QFileDevice::FileModificationTime));
  }
  EXPECT_EQ(MozillaProfiles::defaultProfile(home.path("profiles")), home.path("profiles/new.default-esr"));
}

}  // namespace
}  // namespace kc
