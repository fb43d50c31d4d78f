/*
 * Runs the path functions against real folders and checks the results on disk. Tests that involve
 * the home or the system temporary folder create a testing::TempHome before the first call,
 * because the paths are derived from environment variables at that point; the two name-matching
 * tests need only a TempDir. Permission tests read modes back with modeOf() instead of relying on
 * the returned bool. The environment and the umask belong to the whole process, so these tests
 * cannot share it with code running in parallel.
 */
#include "Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>

#include "AppLog.h"
#include "Bundle.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

// Uses lstat, so a symbolic link reports itself and not its target. The mask 07777 keeps the
// setuid, setgid and sticky bits, so a comparison with 0700 also fails when one of those is set.
mode_t modeOf(const QString& path) {
  struct stat status {};
  EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
  return status.st_mode & 07777;
}

QString qs(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

TEST(PathsTest, PlacesFollowHomeAndTheXdgVariables) {
  testing::TempHome home;
  EXPECT_EQ(Paths::homeDirectory(), qs(home.path()));
  EXPECT_EQ(Paths::libraryDirectory(), qs(home.dataHome()));
  EXPECT_EQ(Paths::configDirectory(), qs(home.configHome()));
  EXPECT_EQ(Paths::systemTemporaryDirectory(), qs(home.tmp()));

  testing::ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
  testing::ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
  testing::ScopedEnv noTmp("TMPDIR", std::nullopt);
  // HOME still points at the temporary home here, so the first two fallbacks land inside it; /tmp
  // does not depend on HOME.
  EXPECT_EQ(Paths::libraryDirectory(), qs(home.path()) + "/.local/share");
  EXPECT_EQ(Paths::configDirectory(), qs(home.path()) + "/.config");
  EXPECT_EQ(Paths::systemTemporaryDirectory(), "/tmp");

  testing::ScopedEnv noHome("HOME", std::nullopt);
  // The password entry differs between machines, so only a non-empty answer can be expected.
  EXPECT_FALSE(Paths::homeDirectory().isEmpty());
}

TEST(PathsTest, PrivateTemporaryFolderIsMadeForThisUserOnly) {
  testing::TempHome home;
  const QString expected =
      qs(home.tmp()) + "/" + Bundle::bundleIdentifier() + "-" + QString::number(geteuid());

  EXPECT_EQ(Paths::privateTemporaryDirectory(), expected);
  EXPECT_EQ(modeOf(expected), 0700u);

  // A folder left with a wider mode is narrowed again.
  ASSERT_EQ(chmod(QFile::encodeName(expected).constData(), 0755), 0);
  // The folder exists now, so this call has to narrow 0755 to 0700 where the first one created it.
  EXPECT_EQ(Paths::privateTemporaryDirectory(), expected);
  EXPECT_EQ(modeOf(expected), 0700u);

  QFile file(expected + "/piece");
  ASSERT_TRUE(Paths::openPrivateFile(file, QIODevice::WriteOnly));
  file.close();
  EXPECT_EQ(modeOf(file.fileName()), 0600u);
}

TEST(PathsTest, PrivateFilesAndFoldersStayPrivateWhateverTheUmaskAndTheModeTheyHadBefore) {
  testing::TempHome home;
  const QString root = qs(home.path()) + "/root";
  // A fixed umask makes the starting modes predictable: 0777 becomes 0755 for folders and 0666
  // becomes 0644 for files. Under a umask of 077 everything would start private and the checks
  // below would prove nothing.
  const mode_t umaskBefore = umask(022);
  ASSERT_TRUE(QDir().mkpath(root + "/open"));  // 0755, as an earlier version left it
  // Two of the four folders exist with 0755 and two are missing, so one call must both narrow and
  // create.
  EXPECT_TRUE(Paths::ensurePrivateDirectories(root, root + "/open/new/deeper"));
  for (const char* folder : {"", "/open", "/open/new", "/open/new/deeper"})
    EXPECT_EQ(modeOf(root + folder), 0700u) << folder;

  const QString file = root + "/open/file.json";
  {
    std::ofstream wide(file.toStdString());  // 0644
  }
  ASSERT_EQ(modeOf(file), 0644u);
  EXPECT_TRUE(Paths::writePrivateFile(file, "{}"));
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_TRUE(Paths::writePrivateFile(root + "/open/new.json", "{}"));
  EXPECT_EQ(modeOf(root + "/open/new.json"), 0600u);
  EXPECT_FALSE(Paths::writePrivateFile(root + "/missing/x.json", "{}"));

  // What another part wrote is narrowed; a link is not followed out of the tree.
  const QString outside = qs(home.path()) + "/outside";
  { std::ofstream shared(outside.toStdString()); }
  // Made after ensurePrivateDirectories() ran, so these entries still have the wide modes that
  // makeTreePrivate() has to narrow.
  ASSERT_TRUE(QDir().mkpath(root + "/download/sub"));
  { std::ofstream downloaded((root + "/download/sub/page.html").toStdString()); }
  ASSERT_TRUE(QFile::link(outside, root + "/download/link"));
  umask(umaskBefore);
  EXPECT_TRUE(Paths::makeTreePrivate(root + "/download"));
  EXPECT_EQ(modeOf(root + "/download"), 0700u);
  EXPECT_EQ(modeOf(root + "/download/sub"), 0700u);
  EXPECT_EQ(modeOf(root + "/download/sub/page.html"), 0600u);
  // chmod() follows links, so a walk that applied it to the link would have turned this file's
  // 0644 into 0600.
  EXPECT_EQ(modeOf(outside), 0644u);
}

TEST(PathsTest, PrivateFolderOfAnotherOwnerOrALinkIsRefused) {
  testing::TempHome home;
  const QString folder = qs(home.tmp()) + "/taken";
  ASSERT_TRUE(QDir().mkpath(folder));
  QString failure;
  // Asking for the next uid makes the user's own folder count as foreign, which needs no special
  // rights.
  EXPECT_FALSE(Paths::ensurePrivateDirectory(folder, geteuid() + 1, &failure));
  EXPECT_EQ(failure, "not a folder of uid " + QString::number(geteuid() + 1));

  const QString link = qs(home.tmp()) + "/link";
  ASSERT_TRUE(QFile::link(folder, link));
  failure.clear();
  // The link leads to a folder this user does own, so a check that followed it would succeed. The
  // text was cleared first, so that the previous message cannot satisfy the next line.
  EXPECT_FALSE(Paths::ensurePrivateDirectory(link, geteuid(), &failure));
  EXPECT_FALSE(failure.isEmpty());
}

TEST(PathsTest, TemporaryFolderOwnedByAnotherUserIsRefused) {
  if (const std::string why = testing::whyNoOtherUserCanOwnFiles(); !why.empty()) GTEST_SKIP() << why;
  testing::TempHome home;
  AppLog::Capture log;
  // Giving a folder away takes root, so the suffix is root's uid, 0; the chown below then hands
  // the folder to a different uid.
  const QString path = qs(home.tmp()) + "/" + Bundle::bundleIdentifier() + "-0";
  ASSERT_TRUE(QDir().mkpath(path));
  ASSERT_EQ(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
  EXPECT_TRUE(Paths::privateTemporaryDirectory().isEmpty());
  EXPECT_TRUE(log.contains(
      "[]Failed:NSFileManager::createDirectoryAtPath:withIntermediateDirectories:attributes:error:[not a "
      "folder of uid 0, path=" +
      path + "]"));
}

TEST(PathsTest, UserFoldersComeFromTheXdgUserDirectories) {
  testing::TempHome home;
  const QString root = qs(home.path());
  EXPECT_EQ(Paths::userFolder(Paths::UserFolder::Movies), root + "/Videos");
  EXPECT_EQ(Paths::userFolder(Paths::UserFolder::Documents), root + "/Documents");
  EXPECT_EQ(Paths::userFolder(Paths::UserFolder::Sync), root + "/Sync");
  EXPECT_EQ(Paths::userFolder(Paths::UserFolder::CameraUpload), root + "/CameraUpload");

  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // userFolder() reads it. Movies was already answered as Videos above, so an answer remembered
  // from then would fail here.
  std::ofstream(home.configHome() / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
                                                         "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  EXPECT_EQ(Paths::userFolder(Paths::UserFolder::Movies), root + "/Filme");
  EXPECT_EQ(Paths::userFolder(Paths::UserFolder::Desktop), root + "/Schreibtisch");
}

TEST(PathsTest, ResolvesComponentsWithoutRegardToCase) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "Library/Application Support/Firefox");
  std::ofstream(dir / "Library/Application Support/Firefox/profiles.ini") << "x";
  const QString root = qs(dir.path());

  struct Case {
    QString written;
    QString resolved;
  };
  // The third case mixes both rules: "library" takes the name on disk, while "missing" and "file"
  // match nothing and stay as written.
  const Case cases[] = {
      {root + "/library/application support/firefox/Profiles.INI",
       root + "/Library/Application Support/Firefox/profiles.ini"},
      {root + "/Library/Application Support", root + "/Library/Application Support"},
      {root + "/library/missing/file", root + "/Library/missing/file"},
  };
  for (const Case& c : cases) EXPECT_EQ(Paths::resolveCaseInsensitive(c.written), c.resolved);
}

TEST(PathsTest, ResolvesComponentsWrittenInAnotherNormalForm) {
  testing::TempDir dir;
  const QString decomposed = QStringLiteral("Fotos Cafe\u0301");  // "e" and a combining acute accent
  const QString composed = decomposed.normalized(QString::NormalizationForm_C);
  ASSERT_NE(decomposed, composed);
  const QString root = qs(dir.path());
  ASSERT_TRUE(QDir().mkpath(root + "/" + decomposed + "/inner"));

  // "inner" exists only below the decomposed name, so the result must carry the name on disk and
  // not the one asked for.
  EXPECT_EQ(Paths::resolveNormalizationForm(root + "/" + composed + "/inner"),
            root + "/" + decomposed + "/inner");
  EXPECT_EQ(Paths::resolveNormalizationForm(root + "/" + decomposed), root + "/" + decomposed);
  EXPECT_EQ(Paths::resolveNormalizationForm(root + "/missing"), root + "/missing");
}

}  // namespace
}  // namespace kc
