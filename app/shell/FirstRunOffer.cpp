/*
 * Turns the account's device list into a restore question, an import guide or no dialog at all.
 * run() fetches the list, ownersOf() condenses the devices that have backups into three flags, and
 * the flags pick the dialog, with a Mac's backup winning over those of other kinds. The listings
 * are made one device after another before any dialog shows.
 */
#include "FirstRunOffer.h"

#include <QDateTime>
#include <QJsonArray>

#include "Alerts.h"
#include "AppLog.h"
#include "Dispatch.h"
#include "InitImportGuideWinController.h"
#include "InitRestoreConfirmWinController.h"
#include "ProcessExit.h"
#include "Server.h"
#include "SettingsFolders.h"
#include "ShellFeatures.h"
#include "Storage.h"
#include "UserDefaults.h"

namespace kc {
namespace {

struct BackupOwners {
  bool thisMac = false;
  bool otherMac = false;
  bool otherKind = false;
};

bool hasBackups(const QString& deviceID) {
  // The identifier comes from the server's list and becomes part of a path, so it is checked
  // before any request is made.
  if (!SettingsFolders::isDeviceFolderName(deviceID)) return false;
  const std::shared_ptr<Storage> storage = Storage::storage();
  if (!storage) return false;
  const QList<CloudEntry> backups = storage->getList(SettingsFolders::restoreFolder(deviceID));
  // Entries that arrive together with an error do not count.
  return !storage->error() && !backups.isEmpty();
}

BackupOwners ownersOf(const QJsonArray& devices, const QString& thisDeviceID) {
  BackupOwners owners;
  for (const QJsonValue& item : devices) {
    const QJsonObject device = item.toObject();
    const QString deviceID = device.value(QStringLiteral("deviceId")).toString();
    if (!hasBackups(deviceID)) continue;
    // With this device "A", the entries A/"m", B/"m" and C/"w", all with backups, set thisMac,
    // otherMac and otherKind in turn. A missing "os" reads as an empty string and counts as
    // another kind.
    if (device.value(QStringLiteral("os")).toString() != u"m")
      owners.otherKind = true;
    else if (deviceID == thisDeviceID)
      owners.thisMac = true;
    else
      owners.otherMac = true;
  }
  return owners;
}

}  // namespace

FirstRunOffer::FirstRunOffer(InitRestoreConfirmWinController& restoreOffer,
                             InitImportGuideWinController& importGuide,
                             std::shared_ptr<ShellFeatures> features)
    : restoreOffer_(restoreOffer), importGuide_(importGuide), features_(std::move(features)) {}

bool FirstRunOffer::run(const QString& thisDeviceID) {
  const Result<QJsonObject> info = Server::sharedInstance().getAllDeviceInfo();
  if (!info) {
    KC_LOG("M-00070", "Failed:Server::getAllDeviceInfo:[err=%d]", info.error()->code);
    Alerts::show(QStringLiteral("errorDialogTitle"), QStringLiteral("userSiteFailMessage"),
                 QStringLiteral("ok"));
    ProcessExit::exitProcess(-1);
    // Where exitProcess() comes back, as under test, this keeps "firstRestoreFlag" unset.
    return false;
  }
  const BackupOwners owners = ownersOf(info->value(QStringLiteral("device")).toArray(), thisDeviceID);

  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (owners.thisMac || owners.otherMac) {
    if (restoreOffer_.showDialog() == 1) {
      // The restore window comes up after the login has returned.
      Dispatch::mainAsync([features = std::weak_ptr<ShellFeatures>(features_)] {
        // The queued call holds only a weak pointer: if the features are gone by then, no window
        // is shown.
        if (const std::shared_ptr<ShellFeatures> shell = features.lock()) shell->showRestoreWindow();
      });
      defaults.setObject(QDateTime::currentDateTime(), QStringLiteral("lastBackupDate"));
      defaults.synchronize();
    }
  } else if (owners.otherKind) {
    importGuide_.showDialog();
  }
  // A cancelled question gets here too, so it is not asked again at the next login.
  defaults.setBool(true, QStringLiteral("firstRestoreFlag"));
  defaults.synchronize();
  return true;
}

}  // namespace kc
