#include "SyncRoots.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "QtTestPrinters.h"

namespace kc {
namespace {

// "local -> cloud [extensions]" per root.
QStringList describe(const QList<SyncRoot>& roots) {
  QStringList lines;
  for (const SyncRoot& root : roots) {
    lines.append(root.localPath + " -> " + root.cloudPath + " [" + root.extensions.join(',') + "]");
  }
  return lines;
}

struct RootsCase {
  const char* name;
  BaseSettingMap settings;
  QVariantMap defaults;
  QMap<QString, QStringList> extensions;
  QStringList expected;
};

void PrintTo(const RootsCase& c, std::ostream* os) { *os << c.name; }

class SyncRootsTest : public ::testing::TestWithParam<RootsCase> {};

TEST_P(SyncRootsTest, BuildsTheRootsInOrder) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath("defaults.plist"));
  for (auto it = GetParam().defaults.cbegin(); it != GetParam().defaults.cend(); ++it) {
    ASSERT_TRUE(defaults.setObject(it.value(), it.key()));
  }
  EXPECT_EQ(describe(buildSyncRoots("/home/u", GetParam().settings, defaults, GetParam().extensions)),
            GetParam().expected);
}

const QVariantMap kAllSwitchesOn{{"syncDesktop", true},
                                 {"syncDocuments", true},
                                 {"syncPhotos", true},
                                 {"syncMusic", true},
                                 {"syncMovies", true}};

INSTANTIATE_TEST_SUITE_P(
    Table, SyncRootsTest,
    ::testing::Values(
        RootsCase{"SwitchesUnsetKeepOnlyTheRootsWithoutOne",
                  {},
                  {},
                  {},
                  {"/home/u/Sync -> /Sync []", "/home/u/CameraUpload -> /CameraUpload []"}},
        RootsCase{"EveryRootInOrderWithCategoryLists",
                  {},
                  kAllSwitchesOn,
                  {{"1", {"txt"}}, {"2", {"doc", "pdf"}}, {"3", {"jpg"}}, {"9", {"png"}}},
                  {"/home/u/Sync -> /Sync [txt]", "/home/u/Desktop -> /Desktop [png]",
                   "/home/u/Documents -> /Documents [doc,pdf]", "/home/u/Pictures -> /Photos [jpg]",
                   "/home/u/CameraUpload -> /CameraUpload []", "/home/u/Music -> /Music []",
                   "/home/u/Movies -> /Movies []"}},
        RootsCase{"DisabledSettingsWinOverSwitches",
                  {{"sync", "disable"}, {"desktop", "disable"}, {"file_camera_sync", "enable"}},
                  {{"syncDesktop", true}, {"syncMusic", true}},
                  {},
                  {"/home/u/CameraUpload -> /CameraUpload []", "/home/u/Music -> /Music []"}},
        RootsCase{"DesktopTakesEveryFileWhenItsCategoryIsMissing",
                  {{"sync", "disable"}, {"file_camera_sync", "disable"}},
                  {{"syncDesktop", true}},
                  {},
                  {"/home/u/Desktop -> /Desktop [*]"}},
        RootsCase{"CheckedUserFoldersFollowInOrder",
                  {{"sync", "disable"}, {"file_camera_sync", "disable"}},
                  {{"userPathInfoList", QVariantList{QVariantMap{{"path", "/data/Work"}, {"check", 1}},
                                                     QVariantMap{{"path", "/data/Off"}, {"check", 0}},
                                                     QVariantMap{{"path", "/srv/Shared"}, {"check", 1}}}}},
                  {{"8", {"*"}}},
                  {"/data/Work -> /UserFolder/Work [*]", "/srv/Shared -> /UserFolder/Shared [*]"}},
        RootsCase{"UserFoldersOffWithTheirSetting",
                  {{"sync", "disable"}, {"file_camera_sync", "disable"}, {"folder", "disable"}},
                  {{"userPathInfoList", QVariantList{QVariantMap{{"path", "/data/Work"}, {"check", 1}}}}},
                  {},
                  {}}),
    [](const ::testing::TestParamInfo<RootsCase>& info) { return std::string(info.param.name); });

TEST(SyncRootTest, LocalPathIsNormalisedToNfc) {
  const QString decomposed = QString::fromUtf8("/home/u/Cafe\xCC\x81");
  EXPECT_EQ(SyncRoot(decomposed, "/UserFolder/x", {}).localPath, QString::fromUtf8("/home/u/Caf\xC3\xA9"));
}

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
// named Work of which only the second is checked; "-" for none.
TEST(LocalPathForCloudPathTest, InvertsTheRoots) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath("defaults.plist"));
  ASSERT_TRUE(defaults.setObject(false, "syncDesktop"));
  ASSERT_TRUE(defaults.setObject(true, "syncPhotos"));
  ASSERT_TRUE(defaults.setObject(QVariantList{QVariantMap{{"path", "/mnt/old/Work"}, {"check", 0}},
                                              QVariantMap{{"path", "/Volumes/Data/Work"}, {"check", 1}}},
                                 "userPathInfoList"));
  const std::pair<const char*, const char*> cases[] = {
      {"/Sync", "/home/u/Sync"},
      {"/Sync/a/b.txt", "/home/u/Sync/a/b.txt"},
      {"/Sync//a/", "/home/u/Sync/a"},
      {"/Desktop/x", "-"},
      {"/Photos/y.jpg", "/home/u/Pictures/y.jpg"},
      {"/CameraUpload/z.jpg", "/home/u/CameraUpload/z.jpg"},
      {"/Music/m.mp3", "-"},
      {"/UserFolder/Work/docs/a.txt", "/Volumes/Data/Work/docs/a.txt"},
      {"/UserFolder/Work", "/Volumes/Data/Work"},
      {"/UserFolder/Other/a.txt", "-"},
      {"/UserFolder", "-"},
      {"/Settings/device/backup.zip", "-"},
      {"/Syncthing/a.txt", "-"},  // a root matches whole components only
      {"/Sync/../.ssh/id", "-"},
      {"/UserFolder/Work/../../etc", "-"},
      {"Sync/a", "-"},
  };
  for (const auto& [cloud, local] : cases) {
    EXPECT_EQ(localPathForCloudPath("/home/u", defaults, cloud).value_or("-"), local) << cloud;
  }
}

}  // namespace
}  // namespace kc
