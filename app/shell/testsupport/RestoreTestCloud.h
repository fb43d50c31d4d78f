// An account logged in on the fake service through the scripted HTTP backend (storage type 2, or
// the engine's storage, type 1, when asked) as this Mac (kThisMac, the account's first device),
// over a settings fixture home, for the tests of the restore window, the restore run, the backup
// download and the manual backup.
//
// The fixture home is where $HOME and the XDG variables point once the rig is made (the settings
// module's roots, the library and temporary folders, the download folder): it holds a Firefox
// profile with bookmarks; the address book is an in-memory one holding one person, and Wi-Fi and
// the network services are in memory too (SettingServicesInScope.h). Running
// applications are the test's own (FakeRunningApplications), so a restore quits nothing real.
//
// Verbs:
// - addDevice() appends a device to the account's device list (getAllDeviceInfo, in order).
// - makeBackup() runs the real BackupManager as that device and uploads the run, so that
//   /Settings/<device>/restore/<stamp>_<a|m>/route.json and /Settings/<device>/import/<key>/<item>/
//   are exactly what the product writes. Each call gets a later time stamp than the one before
//   (it waits for the next second when needed). The upload prunes older generations as the
//   product does: of a device's manual runs only the newest stays.
// - putFile() and putFolder() write through a fresh backend object, as the application does
//   (malformed routes, odd names, entries without a kind); cloudNames(), cloudFile() and route()
//   read back.
// - failDownloadsUnder() makes every request of the storage service under a cloud path fail
//   (a download of that folder or of a file in it); holdDownload() keeps a file download waiting
//   until releaseHeldDownload(); refuseDeviceQuery() answers the next getAllDeviceInfo with a
//   status other than 1.
// - thunderbirdInstalled() makes or removes Thunderbird's profile folder; setBaseSetting()
//   changes one base setting of the account and fetches them again, as a login does.
// - The main queue is the manual one (settle() drains it) until useQtMainQueue(), which the
//   tests that run ModalRun's real QEventLoop call; settle() then delivers Qt's posted events.
// - alerts(), alertKeys() and log() record what the code under test showed and logged.
//
// Thread safety: make, use and destroy it on the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <memory>

#include "AlertKeys.h"
#include "AppDelegate.h"
#include "CountingQtMainQueue.h"
#include "FileManagerUtil.h"
#include "LoginRig.h"
#include "MorvaneStorage.h"
#include "OffscreenApplication.h"
#include "SettingsFolders.h"
#include "adapters/RunningApplications.h"
#include "backup/BackupManager.h"
#include "testsupport/BrowserTestData.h"
#include "testsupport/FakeRunningApplications.h"
#include "testsupport/SettingServicesInScope.h"
#include "testsupport/SettingsTestHome.h"

namespace kc::testing {

class RestoreTestCloud {
 public:
  static inline const QString kThisMac = QStringLiteral("DVTHISMAC0001");
  static inline const QString kThisMacName = QStringLiteral("This Mac");
  // The Firefox profile of the fixture home, below its home folder.
  static inline const QString kFirefoxProfile = QStringLiteral(".mozilla/firefox/k3st.default");

  // On the backend of the storage type: the scripted HTTP backend (2), or the engine's storage (1),
  // whose fixed command port the test program must lock ("engine_port").
  explicit RestoreTestCloud(int storageType = MorvaneStorage::kStorageType) : login_(storageType) {
    AppDelegate::initialize();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(true, "firstRestoreFlag");  // no first-run offer at the login
    LoginRig::storeCredentials();
    ShellTestCloud::storeSecret(QStringLiteral("deviceID"), kThisMac);
    shell().updateProfile([storageType](fakecloud::AccountProfile& profile) {
      profile.storageType = storageType;
      profile.devices = {{kThisMac.toStdString(), kThisMacName.toStdString(), "m"}};
    });
    EXPECT_TRUE(installBrowserTestData(QStringLiteral("firefox/fixture.default/places.sqlite"),
                                       home_.path(kFirefoxProfile + "/places.sqlite")));
    home_.refreshRoots();
    ABPerson person;
    person.values.insert(kABFirstNameProperty, QStringLiteral("Hanako"));
    person.values.insert(kABLastNameProperty, QStringLiteral("Kestrum"));
    addressBook().addRecord(person);
    addressBook().save();
    RunningApplications::setShared(running_);

    EXPECT_TRUE(login_.setup.loginWithAuto(true));
    settle();
  }
  ~RestoreTestCloud() {
    settle();
    if (manualQueue_) Dispatch::setMainQueue(manualQueue_);
    RunningApplications::setShared(nullptr);
  }
  RestoreTestCloud(const RestoreTestCloud&) = delete;
  RestoreTestCloud& operator=(const RestoreTestCloud&) = delete;

  ShellTestCloud& shell() { return login_.cloud; }
  LoginRig& loginRig() { return login_; }
  SettingsTestHome& home() { return home_; }
  fakecloud::AccountModel& model() { return shell().model(); }
  fakecloud::MorvaneServer& morvane() { return shell().cloud().Morvane(); }
  ScriptedAlerts& alerts() { return shell().alerts(); }
  QStringList alertKeys() { return testing::alertKeys(alerts()); }
  const AppLog::Capture& log() const { return login_.cloud.log(); }
  FakeRunningApplications& runningApplications() { return *running_; }
  MemoryAddressBook& addressBook() { return *services_.addressBook; }

  // The account's devices after this one, in the order given.
  void addDevice(const QString& deviceId, const QString& deviceName, const QString& os) {
    shell().updateProfile([&](fakecloud::AccountProfile& profile) {
      profile.devices.push_back({deviceId.toStdString(), deviceName.toStdString(), os.toStdString()});
    });
  }

  // One settings backup of the device, made and uploaded by the real backup manager with the
  // types given (setting type numbers); the cloud path of its run folder,
  // /Settings/<device>/restore/<yyyyMMddHHmmss>_<a|m>. A failed run fails the test.
  QString makeBackup(const QString& deviceId, const QList<int>& exportTypes, const QList<int>& backupTypes,
                     bool autoFlag) {
    while (lastBackupStart_.isValid() &&
           QDateTime::currentSecsSinceEpoch() <= lastBackupStart_.toSecsSinceEpoch())
      QThread::msleep(20);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QVariant thisDevice = defaults.objectForKey(QStringLiteral("deviceID"));
    ShellTestCloud::storeSecret(QStringLiteral("deviceID"), deviceId);
    BackupManager manager;
    {
      std::lock_guard lock(manager.backupLock());
      manager.setInBackupFlag(true);
    }
    manager.backupWithCallback({}, exportTypes, backupTypes, autoFlag, false);
    settle();
    defaults.setObject(thisDevice, QStringLiteral("deviceID"));
    defaults.synchronize();
    lastBackupStart_ = manager.startDate();
    EXPECT_EQ(manager.errorFlg(), BackupManager::kStateUploaded) << deviceId.toStdString();
    EXPECT_FALSE(manager.backupErrorFlag()) << deviceId.toStdString();
    if (!manager.backupController()) return {};
    return SettingsFolders::restoreFolder(deviceId) + u'/' + manager.backupController()->run()->folderName();
  }

  // The folder and its missing parents.
  void putFolder(const QString& path) {
    QString made;
    for (const QString& component : path.split(u'/', Qt::SkipEmptyParts)) {
      made += u'/' + component;
      const std::shared_ptr<Storage> storage = Storage::storage();
      storage->mkdir(made, QDateTime());
      ASSERT_EQ(storage->error(), std::nullopt) << made.toStdString();
    }
  }
  // A file holding the bytes, in its folder made where missing.
  void putFile(const QString& path, const QByteArray& bytes) {
    putFolder(path.left(path.lastIndexOf(u'/')));
    const QString local = Util::temporaryFile();
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    const std::shared_ptr<Storage> storage = Storage::storage();
    storage->uploadFileFromLocalPath(local, path, QDateTime::fromSecsSinceEpoch(1600000000),
                                     QStringLiteral("overwrite"), {});
    Dispatch::waitForGlobalQueue();
    QFile::remove(local);
    ASSERT_EQ(storage->error(), std::nullopt) << path.toStdString();
  }
  // The names in the cloud folder in name order, folders marked with a trailing "/".
  QStringList cloudNames(const QString& folder) { return login_.cloudNames(folder); }
  // A cloud file's bytes as the client reads them, downloaded through the backend; empty when it
  // is not there.
  QByteArray cloudFile(const QString& path) {
    const std::shared_ptr<Storage> storage = Storage::storage();
    const QList<CloudEntry> entries = storage->getList(path.left(path.lastIndexOf(u'/')));
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const CloudEntry& e) { return e.path == path; });
    if (entry == entries.end()) {
      ADD_FAILURE() << path.toStdString() << " is not in the cloud";
      return {};
    }
    const QString local = Util::temporaryFile();
    storage->downloadFromCloudPath(path, local, {}, entry->size, false, {});
    EXPECT_EQ(storage->error(), std::nullopt) << path.toStdString();
    QFile file(local);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QFile::remove(local);
    return bytes;
  }

  // The "route.json" of a run folder that makeBackup() gave: setting-type key -> item names.
  QJsonObject route(const QString& runFolder) {
    return QJsonDocument::fromJson(cloudFile(runFolder + QStringLiteral("/route.json"))).object();
  }

  // Every request under the cloud path fails with the HTTP status until clearFaults().
  void failDownloadsUnder(const QString& cloudPath, int httpStatus = 500) {
    morvane().FailUnder(cloudPath.toStdString(), httpStatus);
  }
  void clearFaults() { morvane().ClearFaults(); }
  // The `nth` file download from now gets no answer until releaseHeldDownload(); the client waits
  // in it (or ends it when cancelled).
  void holdDownload(int nth = 1) { morvane().HoldRequest("download/begin", nth); }
  void releaseHeldDownload() { morvane().ReleaseHeld(); }
  // The next `times` device queries answer this status.
  void refuseDeviceQuery(int status = 9, int times = 1) {
    shell().account().FailNext("getAllDeviceInfo", fakecloud::AccountFault::Status(status), times);
  }

  // Thunderbird's folder with one profile, or none.
  void thunderbirdInstalled(bool installed) {
    const QString thunderbird = home_.roots().thunderbird;
    if (installed)
      QDir().mkpath(thunderbird + QStringLiteral("/k3st.default"));
    else
      QDir(thunderbird).removeRecursively();
    home_.refreshRoots();  // the settings module keeps the paths it found
  }
  void setBaseSetting(const std::string& id, const std::string& status) {
    shell().updateProfile([&](fakecloud::AccountProfile& profile) {
      for (auto& [settingId, value] : profile.baseSettings)
        if (settingId == id) value = status;
    });
    ASSERT_EQ(Server::sharedInstance().getBaseSettingInfo(), std::nullopt);
  }

  // From now on the main queue is Qt's (ModalRun's loop needs it); the manual one comes back
  // when the rig goes.
  void useQtMainQueue() {
    if (manualQueue_) return;
    manualQueue_ = Dispatch::mainQueue();
    Dispatch::setMainQueue(qtQueue_);
  }
  // Waits for the pool and runs what the work posted to the main queue, until nothing is left.
  void settle() {
    for (;;) {
      Dispatch::waitForGlobalQueue();
      if (manualQueue_) {
        if (qtQueue_->pending() == 0) return;
        QCoreApplication::sendPostedEvents();
      } else if (shell().mainQueue().drain() == 0) {
        return;
      }
    }
  }

 private:
  QApplication& app_ = offscreenApplication();
  LoginRig login_;
  SettingsTestHome home_;
  SettingServicesInScope services_;
  const std::shared_ptr<FakeRunningApplications> running_ = std::make_shared<FakeRunningApplications>();
  std::shared_ptr<MainQueue> manualQueue_;  // set while Qt's queue is in use
  const std::shared_ptr<CountingQtMainQueue> qtQueue_ = std::make_shared<CountingQtMainQueue>();
  QDateTime lastBackupStart_;
};

}  // namespace kc::testing
