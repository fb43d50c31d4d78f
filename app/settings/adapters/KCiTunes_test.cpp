#include "adapters/KCiTunes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ITunesLibraryFile.h"
#include "Plist.h"
#include "QtTestPrinters.h"
#include "testsupport/FakeDesktop.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

using testing::FakeMusicApplication;

class ITunesTest : public ::testing::Test {
 protected:
  void TearDown() override { MusicApplication::setShared(nullptr); }

  void installInfo(const QString& folder, const char* fixture) {
    const QString target = home.makeDir("Music/iTunes/" + folder) + "/Info.plist";
    ASSERT_TRUE(QFile::copy(QStringLiteral(KC_SYSTEM_TESTDATA_DIR "/") + fixture, target));
  }

  testing::SettingsTestHome home;
};

TEST_F(ITunesTest, DeviceBackupRecordsCarryTheFourteenKeysAsText) {
  installInfo("Backup-B", "Info-without-phone.plist");
  installInfo("Backup-A", "Info.plist");
  home.makeDir("Music/iTunes/Album Artwork");
  home.writeFile("Music/iTunes/Broken/Info.plist", "not a plist");

  const QVariantList records = KCiTunes().backupObject();
  ASSERT_EQ(records.size(), 2);
  const QVariantMap phone = records[0].toMap();
  EXPECT_EQ(phone.size(), 14);
  EXPECT_EQ(phone.value("Last Backup Date"), "2014-03-05T00:07:02+0000");
  EXPECT_EQ(phone.value("Device Name"), "Hanako's phone");
  EXPECT_FALSE(phone.contains("iTunes Version"));
  const QVariantMap tablet = records[1].toMap();
  EXPECT_EQ(tablet.size(), 14);
  EXPECT_EQ(tablet.value("Device Name"), "iPad");
  EXPECT_EQ(tablet.value("IMEI"), "");
  EXPECT_EQ(tablet.value("Phone Number"), "");
}

TEST_F(ITunesTest, OtherValuesBecomeTheirText) {
  home.writePlist("Music/iTunes/Backup/Info.plist",
                  {{"Target Type", 7}, {"GUID", QByteArray::fromHex("0102030405")}, {"ICCID", true}});
  const QVariantMap record = KCiTunes().backupObject().at(0).toMap();
  EXPECT_EQ(record.value("Target Type"), "7");
  EXPECT_EQ(record.value("GUID"), "<01020304 05>");
  EXPECT_EQ(record.value("ICCID"), "1");
  EXPECT_TRUE(KCiTunes().backupObject().size() == 1);
}

TEST_F(ITunesTest, NoITunesFolderGivesNoBackups) { EXPECT_EQ(KCiTunes().backupObject(), QVariantList()); }

TEST_F(ITunesTest, PlaylistsByNameTheLaterOneWinning) {
  auto music = std::make_shared<FakeMusicApplication>();
  music->sourceList = {{"Library", {{"Jazz", {"So What", "Blue in Green"}}, {"Empty", {}}}},
                       {"Shared", {{"Jazz", {"Take Five"}}}}};
  MusicApplication::setShared(music);
  EXPECT_EQ(KCiTunes().playlistObject(),
            (QVariantMap{{"Jazz", QStringList{"Take Five"}}, {"Empty", QStringList{}}}));
}

TEST_F(ITunesTest, TheLibraryFileGivesOneSourceOfPlaylists) {
  const QVariantMap library{
      {"Tracks", QVariantMap{{"101", QVariantMap{{"Track ID", 101}, {"Name", "So What"}}},
                             {"102", QVariantMap{{"Track ID", 102}, {"Name", "Blue in Green"}}}}},
      {"Playlists",
       QVariantList{QVariantMap{{"Name", "Library"},
                                {"Playlist Items",
                                 QVariantList{QVariantMap{{"Track ID", 102}}, QVariantMap{{"Track ID", 101}},
                                              QVariantMap{{"Track ID", 999}}}}},
                    QVariantMap{{"Name", "Empty"}}}}};
  home.writePlist("Music/iTunes/iTunes Music Library.xml", library);

  const QList<MusicSource> sources = ITunesLibraryFile().sources();
  ASSERT_EQ(sources.size(), 1);
  ASSERT_EQ(sources[0].playlists.size(), 2);
  EXPECT_EQ(sources[0].playlists[0].name, "Library");
  EXPECT_EQ(sources[0].playlists[0].trackNames, (QStringList{"Blue in Green", "So What"}));
  EXPECT_TRUE(sources[0].playlists[1].trackNames.isEmpty());
  EXPECT_TRUE(ITunesLibraryFile(home.path("nowhere")).sources().isEmpty());
}

}  // namespace
}  // namespace kc
