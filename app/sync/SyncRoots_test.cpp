/*
 * Checks the sync's roots in both directions against a temporary home folder and a preferences
 * file inside it. The table-driven suite writes a row's preferences, builds the roots and compares
 * them as lines of text. Further tests cover the path normalisation and extension filter the roots
 * rely on, the way back from a cloud path to a local one, and user folders that the desktop has
 * renamed, moved or turned off. Expected paths write the home folder as "~", since its real
 * location differs from run to run.
 */
#include "SyncRoots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <fstream>

#include "Paths.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

// A path with the home folder written "~".
QString tilde(const QString& path) {
  // Only paths below the home folder are shortened. Others, and the "-" that stands for no result,
  // pass through unchanged.
  const QString home = Paths::homeDirectory();
  return path.startsWith(home + "/") ? "~" + path.mid(home.size()) : path;
}

// "local -> cloud [extensions]" per root.
QStringList describe(const QList<SyncRoot>& roots) {
  // A root with no extensions ends in "[]", which tells it apart from "[*]", the root that takes
  // every file.
  QStringList lines;
  for (const SyncRoot& root : roots) {
    lines.append(tilde(root.localPath) + " -> " + root.cloudPath + " [" + root.extensions.join(',') + "]");
  }
  return lines;
}

// One row of the table: what the account and the preferences hold, and the root lines expected
// from them in order. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct RootsCase {
  const char* name;
  BaseSettingMap settings;
  QVariantMap defaults;
  QMap<QString, QStringList> extensions;
  QStringList expected;
};

// Shows the row's name in failure messages in place of a dump of the struct's bytes.
void PrintTo(const RootsCase& c, std::ostream* os) { *os << c.name; }

class SyncRootsTest : public ::testing::TestWithParam<RootsCase> {};

TEST_P(SyncRootsTest, BuildsTheRootsInOrder) {
  // The temporary home comes first, because the preferences path on the next line is derived from
  // the home folder.
  testing::TempHome home;
  UserDefaults defaults(Paths::homeDirectory() + "/defaults.plist");
  for (auto it = GetParam().defaults.cbegin(); it != GetParam().defaults.cend(); ++it) {
    ASSERT_TRUE(defaults.setObject(it.value(), it.key()));
  }
  EXPECT_EQ(describe(buildSyncRoots(GetParam().settings, defaults, GetParam().extensions)),
            GetParam().expected);
}

// These are the five switches in the root table. Sync and CameraUpload have none and can be left
// out only through their base settings, which is why later rows disable both to get them out of
// the way.
const QVariantMap kAllSwitchesOn{{"syncDesktop", true},
                                 {"syncDocuments", true},
                                 {"syncPhotos", true},
                                 {"syncMusic", true},
                                 {"syncMovies", true}};

// A switch that was never set counts as off, so the first row keeps two roots. In the third row
// Desktop is switched on yet left out, because its base setting is "disable", while Music needs no
// setting at all. In the user folder row the entry with check 0 is dropped, "/srv/Shared/" loses
// its trailing "/", and the decomposed name comes out composed on both sides of the arrow.
INSTANTIATE_TEST_SUITE_P(
    Table, SyncRootsTest,
    ::testing::Values(
        RootsCase{"SwitchesUnsetKeepOnlyTheRootsWithoutOne",
                  {},
                  {},
                  {},
                  {"~/Sync -> /Sync []", "~/CameraUpload -> /CameraUpload []"}},
        RootsCase{"EveryRootInOrderWithCategoryLists",
                  {},
                  kAllSwitchesOn,
                  {{"1", {"txt"}}, {"2", {"doc", "pdf"}}, {"3", {"jpg"}}, {"9", {"png"}}},
                  {"~/Sync -> /Sync [txt]", "~/Desktop -> /Desktop [png]",
                   "~/Documents -> /Documents [doc,pdf]", "~/Pictures -> /Photos [jpg]",
                   "~/CameraUpload -> /CameraUpload []", "~/Music -> /Music []", "~/Videos -> /Movies []"}},
        RootsCase{"DisabledSettingsWinOverSwitches",
                  {{"sync", "disable"}, {"desktop", "disable"}, {"file_camera_sync", "enable"}},
                  {{"syncDesktop", true}, {"syncMusic", true}},
                  {},
                  {"~/CameraUpload -> /CameraUpload []", "~/Music -> /Music []"}},
        RootsCase{"DesktopTakesEveryFileWhenItsCategoryIsMissing",
                  {{"sync", "disable"}, {"file_camera_sync", "disable"}},
                  {{"syncDesktop", true}},
                  {},
                  {"~/Desktop -> /Desktop [*]"}},
        RootsCase{
            "CheckedUserFoldersFollowInOrder",
            {{"sync", "disable"}, {"file_camera_sync", "disable"}},
            {{"userPathInfoList", QVariantList{QVariantMap{{"path", "/data/Work"}, {"check", 1}},
                                               QVariantMap{{"path", "/data/Off"}, {"check", 0}},
                                               QVariantMap{{"path", "/srv/Shared/"}, {"check", 1}},
                                               QVariantMap{{"path", "/srv/Cafe\xCC\x81"}, {"check", 1}}}}},
            {{"8", {"*"}}},
            {"/data/Work -> /UserFolder/Work [*]", "/srv/Shared -> /UserFolder/Shared [*]",
             "/srv/Caf\xC3\xA9 -> /UserFolder/Caf\xC3\xA9 [*]"}},
        RootsCase{"UserFoldersOffWithTheirSetting",
                  {{"sync", "disable"}, {"file_camera_sync", "disable"}, {"folder", "disable"}},
                  {{"userPathInfoList", QVariantList{QVariantMap{{"path", "/data/Work"}, {"check", 1}}}}},
                  {},
                  {}}),
    [](const ::testing::TestParamInfo<RootsCase>& info) { return std::string(info.param.name); });

// The bytes CC 81 are the combining acute accent. With the "e" before them they compose to the
// single character C3 A9, so the two spellings differ in bytes but name the same text.
TEST(SyncRootTest, LocalPathIsNormalisedToNfc) {
  const QString decomposed = QString::fromUtf8("/home/u/Cafe\xCC\x81");
  EXPECT_EQ(SyncRoot(decomposed, "/UserFolder/x", {}).localPath, QString::fromUtf8("/home/u/Caf\xC3\xA9"));
}

// Case is ignored on both sides, and only the last extension counts, so "a.jpg.txt" is no jpg. An
// empty list keeps nothing, while a list holding the empty string keeps names without an
// extension.
TEST(SyncRootTest, ExtensionFilter) {
  EXPECT_TRUE(keepsFile({"*"}, "no-extension"));
  EXPECT_TRUE(keepsFile({"jpg"}, "A.JPG"));
  EXPECT_TRUE(keepsFile({"JPG"}, "a.jpg"));
  EXPECT_FALSE(keepsFile({"jpg"}, "a.jpg.txt"));
  EXPECT_FALSE(keepsFile({}, "a.jpg"));
  EXPECT_TRUE(keepsFile({""}, "no-extension"));
}

}  // namespace
}  // namespace kc

namespace kc {
namespace {

// The local path kept for a cloud path, with Desktop switched off, Photos on and two user folders
// named Work of which only the second is checked; "-" for none. A folder named on disk in
// decomposed form (the cloud's names are composed) is given as spelled on disk.
TEST(LocalPathForCloudPathTest, InvertsTheRoots) {
  testing::TempHome home;
  // The folder must really exist in its decomposed spelling: the lookup can find that spelling
  // only on disk, as the cloud path asks for the composed one.
  ASSERT_TRUE(QDir().mkpath(Paths::homeDirectory() + QString::fromUtf8("/Sync/Re\xCC\x81sume\xCC\x81")));
  UserDefaults defaults(Paths::homeDirectory() + "/defaults.plist");
  // Desktop is switched off explicitly and Music is left unset; both are expected to give no local
  // path.
  ASSERT_TRUE(defaults.setObject(false, "syncDesktop"));
  ASSERT_TRUE(defaults.setObject(true, "syncPhotos"));
  // The unchecked Work entry comes first, so a lookup that matched by name before testing the
  // check mark would return the wrong folder.
  ASSERT_TRUE(
      defaults.setObject(QVariantList{QVariantMap{{"path", "/mnt/old/Work"}, {"check", 0}},
                                      QVariantMap{{"path", "/Volumes/Data/Work"}, {"check", 1}},
                                      QVariantMap{{"path", "/Volumes/Data/Cafe\xCC\x81"}, {"check", 1}},
                                      QVariantMap{{"path", "/Volumes/Data/Trail/"}, {"check", 1}}},
                         "userPathInfoList"));
  // Doubled and trailing slashes collapse, so "/Sync//a/" becomes "~/Sync/a". "/UserFolder" alone
  // names no folder, and "Sync/a" lacks the leading "/" that every root has.
  // "/UserFolder/Work/../../etc" does match the Work folder and is refused only when its remaining
  // components are appended.
  const std::pair<const char*, const char*> cases[] = {
      {"/Sync", "~/Sync"},
      {"/Sync/a/b.txt", "~/Sync/a/b.txt"},
      {"/Sync//a/", "~/Sync/a"},
      {"/Sync/R\xC3\xA9sum\xC3\xA9/a.txt", "~/Sync/Re\xCC\x81sume\xCC\x81/a.txt"},
      {"/Desktop/x", "-"},
      {"/Photos/y.jpg", "~/Pictures/y.jpg"},
      {"/CameraUpload/z.jpg", "~/CameraUpload/z.jpg"},
      {"/Music/m.mp3", "-"},
      {"/UserFolder/Work/docs/a.txt", "/Volumes/Data/Work/docs/a.txt"},
      {"/UserFolder/Work", "/Volumes/Data/Work"},
      {"/UserFolder/Caf\xC3\xA9/x", "/Volumes/Data/Cafe\xCC\x81/x"},
      {"/UserFolder/Trail/a.txt", "/Volumes/Data/Trail/a.txt"},  // the folder written with a "/"
      {"/UserFolder/Other/a.txt", "-"},
      {"/UserFolder", "-"},
      {"/Settings/device/backup.zip", "-"},
      {"/Syncthing/a.txt", "-"},  // a root matches whole components only
      {"/Sync/../.ssh/id", "-"},
      {"/UserFolder/Work/../../etc", "-"},
      {"Sync/a", "-"},
  };
  for (const auto& [cloud, local] : cases) {
    EXPECT_EQ(tilde(localPathForCloudPath(defaults, cloud).value_or("-")), local) << cloud;
  }
}

}  // namespace
}  // namespace kc

namespace kc {
namespace {

// A desktop whose user folders are localised or moved: the roots, their inverse and so the
// watcher follow them; a user folder turned off (pointed at the home folder) is no root.
TEST(SyncRootsXdgTest, TheStandardFoldersAreTheDesktopsUserFolders) {
  testing::TempHome home;
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before any folder is looked up. Music is given as "$HOME/" with a trailing slash, which must
  // still be recognised as the home folder.
  std::ofstream(home.configHome() / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                                         "XDG_MUSIC_DIR=\"$HOME/\"\n"
                                                         "XDG_VIDEOS_DIR=\"$HOME/Medien/Filme\"\n";
  UserDefaults defaults(Paths::homeDirectory() + "/defaults.plist");
  // Every switch is on, so Music can be missing below only because of its folder.
  for (const char* key : {"syncDesktop", "syncDocuments", "syncPhotos", "syncMusic", "syncMovies"})
    ASSERT_TRUE(defaults.setObject(true, key));

  // With no base settings every root counts as enabled, and with no category lists Desktop alone
  // falls back to "*". The cloud names stay fixed although the local folders are renamed, and
  // Movies may sit two levels deep.
  EXPECT_EQ(describe(buildSyncRoots({}, defaults, {})),
            (QStringList{"~/Sync -> /Sync []", "~/Schreibtisch -> /Desktop [*]",
                         "~/Dokumente -> /Documents []", "~/Bilder -> /Photos []",
                         "~/CameraUpload -> /CameraUpload []", "~/Medien/Filme -> /Movies []"}));
  // The way back must use the same moved folders. "/Music/a.mp3" has no local path even though its
  // switch is on, since a run has no such root either.
  const std::pair<const char*, const char*> cases[] = {
      {"/Photos/y.jpg", "~/Bilder/y.jpg"}, {"/Movies/m.mp4", "~/Medien/Filme/m.mp4"},
      {"/Desktop", "~/Schreibtisch"},      {"/Music/a.mp3", "-"},
      {"/Sync/a.txt", "~/Sync/a.txt"},
  };
  for (const auto& [cloud, local] : cases) {
    EXPECT_EQ(tilde(localPathForCloudPath(defaults, cloud).value_or("-")), local) << cloud;
  }
}

}  // namespace
}  // namespace kc
