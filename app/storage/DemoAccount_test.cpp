// The fake service's demo account seen through both real backends, as the application meets it:
// its folders list with each picture carrying its thumbnail, every file, thumbnails included,
// downloads and decrypts with the client's file cipher to the bytes the fake made, its second
// Mac holds a settings backup whose route names the item folders beside it, and its Windows PC and
// Android phone each hold one exported item of every kind they export.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

#include "DemoContent.h"
#include "QtTestPrinters.h"
#include "testsupport/backends/BackendTestCloud.h"

namespace kc {
namespace {

// The parameter picks the backend the test cloud runs on, so every test below runs once for each
// of the two values given at the end.
class DemoAccountTest : public ::testing::TestWithParam<qint64> {
 protected:
  void SetUp() override {
    // The engine keeps the listings it fetched, so the content goes in before any storage call.
    const auto failure = fakecloud::SeedDemoContent(cloud.model(), fakecloud::AccountProfile().secretKey);
    // A fatal assertion in SetUp() keeps the test body from running on an account that was only
    // partly filled.
    ASSERT_FALSE(failure) << *failure;
  }

  // The folder's listing by name.
  QMap<QString, CloudEntry> list(const QString& folder) {
    // A QMap iterates in key order, so the expected name lists below are written sorted, whatever
    // order the backend returns. Entries with the same name would collapse into one.
    QMap<QString, CloudEntry> byName;
    for (const CloudEntry& entry : storage->getList(folder)) byName.insert(entry.name, entry);
    EXPECT_FALSE(storage->error()) << qPrintable(folder);
    return byName;
  }
  // The size passed in is the stored, encrypted size from the listing, while the bytes returned
  // are the decrypted ones.
  QByteArray download(const QString& path, quint64 size) {
    // Each download goes to the same local path, so a test has to take the bytes from the return
    // value before it downloads the next file.
    const QString local = QString::fromStdString((dir / "download").string());
    storage->downloadFileFromCloudPath(path, local, {}, size, nullptr);
    EXPECT_FALSE(storage->error()) << qPrintable(path) << ": " << qPrintable(storage->error()->description);
    QFile file(local);
    // The marker stands for a file that could not be opened, so that it cannot be mistaken for a
    // file that is properly empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  // Members are initialised in this order, so the cloud stands before Storage::storage() is asked
  // for the storage. Swapping the two would ask for it too early.
  testing::BackendTestCloud cloud{GetParam()};
  std::shared_ptr<Storage> storage = Storage::storage();
  testing::TempDir dir;
};

TEST_P(DemoAccountTest, FoldersListWithTheirPicturesThumbnails) {
  const QMap<QString, CloudEntry> root = list("/");
  for (const char* folder : {"Documents", "Music", "Photos"}) {
    ASSERT_TRUE(root.contains(folder)) << folder;
    EXPECT_TRUE(root[folder].isDirectory) << folder;
  }

  const QMap<QString, CloudEntry> photos = list("/Photos");
  // The exact list matters here: a thumbnail listed as an item of its own would add a fourth key.
  EXPECT_EQ(photos.keys(), QStringList({"Harbour at dusk.jpg", "Meadow.png", "Night sky.jpg"}))
      << "the thumbnail siblings are folded into their pictures";
  for (const CloudEntry& picture : photos) {
    ASSERT_TRUE(picture.thumbnail) << qPrintable(picture.name);
    // The thumbnail is named after the whole file name, extension included, with the suffix
    // appended.
    EXPECT_EQ(picture.thumbnail->name, picture.name + Storage::kThumbnailSuffix);
  }
  EXPECT_EQ(list("/Documents").keys(), QStringList({"Recipes", "Shopping list.txt", "Welcome.txt"}));
  EXPECT_EQ(list("/Music").keys(), QStringList({"Scale.wav", "Three chimes.wav"}));
}

TEST_P(DemoAccountTest, EveryFileDecryptsToTheBytesTheFakeMade) {
  for (const fakecloud::DemoFile& file : fakecloud::DemoFiles()) {
    const QString path = QString::fromStdU16String(file.path);
    // Looks into the fake's own model rather than a listing, so that the size check does not
    // depend on the backend being tested.
    const std::optional<fakecloud::Entry> stored = cloud.at(path);
    ASSERT_TRUE(stored) << qPrintable(path);
    // The stored size is the padded one: a file of 100 bytes takes (100 / 16 + 1) * 16 = 112
    // bytes.
    EXPECT_EQ(stored->size, FileCipher::encryptedSize(file.bytes.size())) << qPrintable(path);
    EXPECT_EQ(download(path, stored->size), QByteArray::fromStdString(file.bytes)) << qPrintable(path);
  }
}

// What the browser shows: pictures that load, and thumbnails made as the client makes them.
TEST_P(DemoAccountTest, PicturesAndThumbnailsLoadAsTheClientWouldHaveMadeThem) {
  // One landscape, one portrait and one square picture, since the thumbnail's margins depend on
  // the shape.
  const struct {
    const char* path;
    const char* format;
    QSize size;
  } cases[] = {
      {"/Photos/Harbour at dusk.jpg", "jpeg", {640, 400}},
      {"/Photos/Meadow.png", "png", {300, 450}},
      {"/Photos/Night sky.jpg", "jpeg", {480, 480}},
  };
  const QMap<QString, CloudEntry> photos = list("/Photos");
  for (const auto& test : cases) {
    // Section -1 is the part after the last slash, which is the key the listing uses.
    const CloudEntry& entry = photos[QString(test.path).section('/', -1)];
    ASSERT_TRUE(entry.thumbnail) << test.path;
    for (const bool thumbnail : {false, true}) {
      QByteArray bytes = thumbnail ? download(entry.thumbnail->path, entry.thumbnail->size)
                                   : download(entry.path, entry.size);
      QBuffer buffer(&bytes);
      // The reader gets a buffer without a file name, so the format it reports comes from the
      // bytes alone. The PNG's thumbnail is expected to be a JPEG as well.
      QImageReader reader(&buffer);
      EXPECT_EQ(reader.format(), thumbnail ? "jpeg" : test.format) << test.path << thumbnail;
      const QImage image = reader.read();
      EXPECT_EQ(image.size(), thumbnail ? QSize(128, 128) : test.size) << test.path << thumbnail;
      if (thumbnail && test.size.width() != test.size.height()) {
        // The point lies in the middle of a margin's long side, two pixels from the edge. 640 x
        // 400 fitted into 128 x 128 is 80 high, leaving 24 rows above and below, so (64, 2) is
        // margin. 300 x 450 is about 85 wide, leaving some 21 columns on each side, so (2, 64) is
        // margin. A square picture fills the thumbnail and is skipped.
        const QPoint margin = test.size.width() > test.size.height() ? QPoint(64, 2) : QPoint(2, 64);
        // JPEG does not keep exact colours, so the check asks for nearly white rather than 255.
        EXPECT_GT(QColor(image.pixel(margin)).lightness(), 245) << test.path << ": white margins";
      }
    }
  }
}

TEST_P(DemoAccountTest, TheSecondMacHoldsOneSettingsBackup) {
  // The demo devices are added to the profile only in the tests that need them, and before the
  // device list is requested.
  cloud.cloud().cloud().Account().Handler().UpdateProfile(fakecloud::AddDemoDevices);
  const Result<QJsonObject> info = Server::sharedInstance().getAllDeviceInfo();
  ASSERT_TRUE(info.ok());
  const QJsonArray devices = info->value("device").toArray();
  // Counting from the end needs at least three devices. The demo devices are the last ones, in the
  // order Mac, Windows PC, Android phone, and others may stand before them.
  ASSERT_GE(devices.size(), 3);
  EXPECT_EQ(devices[devices.size() - 3].toObject(),
            QJsonObject(
                {{"deviceId", fakecloud::kDemoMacId}, {"deviceName", fakecloud::kDemoMacName}, {"os", "m"}}));

  const QString device = QString("/Settings/") + fakecloud::kDemoMacId;
  const QMap<QString, CloudEntry> runs = list(device + "/restore");
  // A fatal check, because first() and firstKey() below need a map that is not empty.
  ASSERT_EQ(runs.size(), 1);
  EXPECT_TRUE(runs.first().isDirectory);
  const QString run = runs.firstKey();
  // A run folder is named with 14 digits, an underscore and one letter, a or m.
  EXPECT_TRUE(QRegularExpression("^\\d{14}_[am]$").match(run).hasMatch()) << qPrintable(run);
  const QMap<QString, CloudEntry> runFiles = list(device + "/restore/" + run);
  ASSERT_TRUE(runFiles.contains("route.json"));
  const QJsonObject route =
      QJsonDocument::fromJson(download(runFiles["route.json"].path, runFiles["route.json"].size)).object();
  // QJsonObject returns its keys sorted, so the order in which the route was written does not
  // matter.
  EXPECT_EQ(route.keys(), QStringList({"browser_bookmark", "contact_addressbook"}));
  // Follows the route as a restore would need it: each key names a folder under "import", its
  // single array element names an item folder in there, and that folder must contain the export
  // file.
  for (const QString& key : route.keys()) {
    const QJsonArray items = route[key].toArray();
    ASSERT_EQ(items.size(), 1) << qPrintable(key);
    const QMap<QString, CloudEntry> folder = list(device + "/import/" + key);
    ASSERT_TRUE(folder.contains(items[0].toString())) << qPrintable(key);
    EXPECT_TRUE(folder[items[0].toString()].isDirectory) << qPrintable(key);
    EXPECT_TRUE(list(folder[items[0].toString()].path).contains("export.json")) << qPrintable(key);
  }
}

// Each kind folder holds one item folder named <stamp>_<a|m>_<flags>_<application>_<version>, with
// its report page and an export file holding the kind's payload.
TEST_P(DemoAccountTest, TheWindowsPcAndTheAndroidPhoneHoldOneItemOfEachKind) {
  cloud.cloud().cloud().Account().Handler().UpdateProfile(fakecloud::AddDemoDevices);
  const Result<QJsonObject> info = Server::sharedInstance().getAllDeviceInfo();
  ASSERT_TRUE(info.ok());
  const QJsonArray devices = info->value("device").toArray();
  ASSERT_GE(devices.size(), 2);
  EXPECT_EQ(devices[devices.size() - 2].toObject(), QJsonObject({{"deviceId", fakecloud::kDemoWindowsId},
                                                                 {"deviceName", fakecloud::kDemoWindowsName},
                                                                 {"os", "w"}}));
  EXPECT_EQ(devices.last().toObject(), QJsonObject({{"deviceId", fakecloud::kDemoAndroidId},
                                                    {"deviceName", fakecloud::kDemoAndroidName},
                                                    {"os", "a"}}));

  // Maps each kind's folder name to the key its export file must hold. The sorted keys double as
  // the full list of kinds expected on the Windows PC.
  const QMap<QString, QString> payloadKeys{{"browser_bookmark", "bookmarks"},
                                           {"contact_addressbook", "addressbook"},
                                           {"desktop", "desktop"},
                                           {"network_wifi", "wifi"}};
  struct Case {
    const char* device;
    QStringList kinds;
  };
  // The phone has the same kinds as the PC except "desktop".
  for (const Case& c :
       {Case{fakecloud::kDemoWindowsId, payloadKeys.keys()},
        Case{fakecloud::kDemoAndroidId, {"browser_bookmark", "contact_addressbook", "network_wifi"}}}) {
    const QString import = QString("/Settings/") + c.device + "/import";
    // Compares the complete list, so an additional kind folder fails just as a missing one does.
    // Both sides are in sorted order.
    EXPECT_EQ(list(import).keys(), c.kinds) << c.device;
    for (const QString& kind : c.kinds) {
      const QMap<QString, CloudEntry> items = list(import + '/' + kind);
      ASSERT_EQ(items.size(), 1) << c.device << ' ' << qPrintable(kind);
      // Five parts means four underscores, so no part of the name may contain one itself.
      EXPECT_EQ(items.firstKey().split('_').size(), 5) << qPrintable(items.firstKey());
      const QMap<QString, CloudEntry> files = list(items.first().path);
      // Both files are required before their entries are read, since operator[] would quietly give
      // an empty entry for a missing name.
      ASSERT_TRUE(files.contains("display.html") && files.contains("export.json")) << qPrintable(kind);
      EXPECT_TRUE(download(files["display.html"].path, files["display.html"].size).contains("<html"));
      const QJsonObject exported =
          QJsonDocument::fromJson(download(files["export.json"].path, files["export.json"].size)).object();
      EXPECT_TRUE(exported.contains(payloadKeys[kind])) << c.device << ' ' << qPrintable(kind);
    }
  }
}

// Names the runs by backend instead of by number: 1 becomes Engine and 2 becomes ScriptedHttp.
INSTANTIATE_TEST_SUITE_P(, DemoAccountTest, ::testing::Values(1, 2), [](const auto& info) {
  return std::string(info.param == 1 ? "Engine" : "ScriptedHttp");
});

}  // namespace
}  // namespace kc
