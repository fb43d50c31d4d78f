// The restore tests' cloud itself: backups made by the real backup manager under other devices
// lie where the product puts them, and the rig's faults reach the backend.
#include "testsupport/RestoreTestCloud.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "QtTestPrinters.h"
#include "adapters/KCApplication.h"
#include "core/KCSettingType.h"

namespace kc {
namespace {

using testing::RestoreTestCloud;

// Two tests drive the rig through the product's own entry points, Server, Storage, KCApplication
// and Dispatch. The first adds two devices, makes backups under them and follows the automatic one
// from its folder to its route and on to the import folders. The second turns on a fault or a
// switch and asks the product whether it took effect. Each test builds its own rig before it makes
// a backup or a query.
const QString kStudioMac = QStringLiteral("DVSTUDIOMAC01");
const QString kOfficePC = QStringLiteral("DVOFFICEPC01");

// A path without a slash comes back whole, since lastIndexOf gives -1 and mid starts at 0;
// "/a/b_m" gives "b_m".
QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

TEST(RestoreTestCloudTest, BackupsOfOtherDevicesLieWhereTheProductPutsThem) {
  RestoreTestCloud rig;
  rig.addDevice(kStudioMac, "Studio Mac", "m");
  rig.addDevice(kOfficePC, "Office PC", "w");

  const QString automatic = rig.makeBackup(
      kStudioMac, {KCSettingTypeBrowserBookmark, KCSettingTypeAddressbook}, {KCSettingTypeBrowser}, true);
  const QString manual = rig.makeBackup(kStudioMac, {KCSettingTypeBrowserBookmark}, {}, false);
  const QString windows = rig.makeBackup(kOfficePC, {KCSettingTypeAddressbook}, {}, false);

  EXPECT_TRUE(automatic.startsWith("/Settings/" + kStudioMac + "/restore/") && automatic.endsWith("_a"));
  EXPECT_TRUE(manual.endsWith("_m"));
  // The automatic backup was made first, so its name has to sort first. Even if both names agreed
  // up to the suffix, "_a" would sort before "_m".
  EXPECT_LT(nameOf(automatic), nameOf(manual));
  EXPECT_EQ(rig.cloudNames("/Settings/" + kStudioMac + "/restore"),
            QStringList({nameOf(automatic) + "/", nameOf(manual) + "/"}));
  EXPECT_EQ(rig.cloudNames("/Settings/" + kOfficePC + "/restore"), QStringList{nameOf(windows) + "/"});

  // Every item the route names is a folder under import/<key>.
  const QJsonObject route = rig.route(automatic);
  // QJsonObject::keys() is sorted, so the expected list is alphabetical and not in the order the
  // types were passed to makeBackup.
  EXPECT_EQ(route.keys(), QStringList({"browser", "browser_bookmark", "contact_addressbook"}));
  for (const QString& key : route.keys()) {
    // An assertion rather than an expectation, because the next line indexes element 0.
    ASSERT_EQ(route[key].toArray().size(), 1) << key.toStdString();
    const QString item = route[key].toArray()[0].toString();
    EXPECT_TRUE(item.startsWith(nameOf(automatic) + "_")) << item.toStdString();
    EXPECT_FALSE(rig.cloudNames("/Settings/" + kStudioMac + "/import/" + key + "/" + item).isEmpty())
        << item.toStdString();
  }

  // The devices in the account's order, and this computer still this computer.
  const Result<QJsonObject> info = Server::sharedInstance().getAllDeviceInfo();
  ASSERT_TRUE(info.ok());
  QStringList devices;
  for (const QJsonValue& device : info->value("device").toArray())
    devices << device["deviceId"].toString() + " " + device["deviceName"].toString() + " " +
                   device["os"].toString();
  EXPECT_EQ(devices, QStringList({RestoreTestCloud::kThisMac + " This Mac m", kStudioMac + " Studio Mac m",
                                  kOfficePC + " Office PC w"}));
  EXPECT_EQ(testing::ShellTestCloud::storedSecret("deviceID"), RestoreTestCloud::kThisMac);
}

TEST(RestoreTestCloudTest, TheFaultsAndTheFixtureSwitchesReachTheProduct) {
  RestoreTestCloud rig;
  rig.addDevice(kStudioMac, "Studio Mac", "m");
  const QString run = rig.makeBackup(kStudioMac, {KCSettingTypeBrowserBookmark}, {}, false);
  const QString item =
      "/Settings/" + kStudioMac + "/import/browser_bookmark/" +
      QJsonDocument::fromJson(rig.cloudFile(run + "/route.json"))["browser_bookmark"][0].toString();

  const auto download = [&] {
    const std::shared_ptr<Storage> storage = Storage::storage();
    storage->downloadFromCloudPath(item, rig.home().path("item"), {}, {}, true, {});
    return storage->error();
  };
  rig.failDownloadsUnder(item);
  EXPECT_NE(download(), std::nullopt);
  // The same download has to succeed now, which shows that the earlier error came from the fault
  // and not from a wrong path.
  rig.clearFaults();
  EXPECT_EQ(download(), std::nullopt);
  EXPECT_FALSE(QDir(rig.home().path("item")).isEmpty());

  rig.refuseDeviceQuery(9);
  const Result<QJsonObject> refused = Server::sharedInstance().getAllDeviceInfo();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error()->code, 9);
  // The refusal covers one query: the first answers with code 9, the next succeeds.
  EXPECT_TRUE(Server::sharedInstance().getAllDeviceInfo().ok());

  // Trying both values keeps the test from passing merely because the computer running it happens
  // to match one.
  for (const bool installed : {true, false}) {
    rig.thunderbirdInstalled(installed);
    EXPECT_EQ(KCApplication::thunderbirdInstalled(), installed);
  }

  // What the pool posts to Qt's main queue has run once the rig settled.
  rig.useQtMainQueue();
  bool ran = false;
  // The block runs on the pool and posts from there, so settle() has to wait for both hops before
  // ran is read.
  Dispatch::async([&ran] { Dispatch::mainAsync([&ran] { ran = true; }); });
  rig.settle();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace kc
