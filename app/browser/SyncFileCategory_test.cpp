// Whether a cloud file is synced, as a table over the roots, the base settings, the user's
// switches and folders, and the account's extension lists.
#include "SyncFileCategory.h"

#include <gtest/gtest.h>

#include "Paths.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

const QMap<QString, QStringList> kExtensions{{"1", {"*"}},          {"2", {"pdf", "TXT"}}, {"3", {"jpg"}},
                                             {"4", {"JPG", "mov"}}, {"6", {"*"}},          {"8", {"*"}}};
const QVariantMap kSwitchesOn{{"syncDesktop", true},
                              {"syncDocuments", true},
                              {"syncPhotos", true},
                              {"syncMusic", true},
                              {"syncMovies", true}};
const QVariantList kUserFolders{QVariantMap{{"path", "/home/u/foo"}, {"check", 1}},
                                QVariantMap{{"path", "/home/u/off"}, {"check", 0}},
                                QVariantMap{{"path", "/home/u/Cafe\u0301/"}, {"check", 1}}};

struct SyncCase {
  const char* path;
  bool synced;
  BaseSettingMap settings = {};
  QVariantMap switchesOff = {};
};

TEST(SyncFileCategoryTest, TheFirstRootThatHoldsThePathDecides) {
  const SyncCase cases[] = {
      // Roots compare by whole components.
      {"/Sync/a.bin", true},
      {"/Sync/deep/er/b", true},
      {"/Syncing/a.bin", false},
      {"/SyncX", false},
      {"/Other/a.pdf", false},
      // Extensions compare without regard to case; "*" keeps any file.
      {"/Documents/a.PDF", true},
      {"/Documents/notes.txt", true},
      {"/Documents/a.exe", false},
      {"/Documents/noextension", false},
      {"/Photos/sub/b.jpg", true},
      {"/CameraUpload/IMG.jpg", true},
      {"/Movies/film.anything", true},
      // A setting of "disable", or a switch that is off, turns the root off; a root without a
      // switch needs none.
      {"/Documents/a.pdf", false, {{"document", "disable"}}},
      {"/Documents/a.pdf", true, {{"document", "default_off"}}},
      {"/Documents/a.pdf", false, {}, {{"syncDocuments", false}}},
      {"/Sync/a.bin", false, {{"sync", "disable"}}},
      {"/CameraUpload/IMG.jpg", true, {}, {{"syncPhotos", false}}},
      {"/Movies/film.mkv", false, {}, {{"syncMovies", false}}},
      // Without a list from the account, Desktop keeps every file and the other roots none, as
      // the sync does.
      {"/Music/song.mp3", false},
      {"/Desktop/a.txt", true},
      {"/Desktop/a.txt", false, {}, {{"syncDesktop", false}}},
      // User folders: a checked one whose last component names the first folder below the root.
      {"/UserFolder/foo/x.txt", true},
      {"/UserFolder/foobar/x.txt", false},
      {"/UserFolder/fo/x.txt", false},
      {"/UserFolder/off/x.txt", false},
      {"/UserFolder/Caf\u00e9/x.txt", true},
      {"/UserFolder/x.txt", false},
      {"/UserFolder/foo/x.txt", false, {{"folder", "disable"}}},
  };
  for (const SyncCase& each : cases) {
    SCOPED_TRACE(std::string(each.path) + " " + QStringList(each.settings.keys()).join(',').toStdString() +
                 " " + QStringList(each.switchesOff.keys()).join(',').toStdString());
    testing::TempHome home;
    UserDefaults defaults(Paths::homeDirectory() + "/defaults.plist");
    QVariantMap switches = kSwitchesOn;
    switches.insert(each.switchesOff);
    for (auto it = switches.cbegin(); it != switches.cend(); ++it)
      ASSERT_TRUE(defaults.setObject(it.value(), it.key()));
    ASSERT_TRUE(defaults.setObject(kUserFolders, "userPathInfoList"));
    EXPECT_EQ(isSyncFilePath(QString::fromUtf8(each.path), each.settings, defaults, kExtensions),
              each.synced);
  }
}

}  // namespace
}  // namespace kc
