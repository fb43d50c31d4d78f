/*
 * Sends a finished local backup run to cloud storage and then trims what the cloud holds. run()
 * checks its preconditions, renames the carried-over iTunes item, uploads the device folder, and
 * prunes only after an upload without error. The upload callback records each folder it enters in
 * enteredFolders_, and the failure path reads that record to decide what to remove from the cloud.
 * Errors reach the user through report(), which stays silent in automatic mode.
 */
#include "backup/BackupUpload.h"

#include <QDir>
#include <QFileInfo>

#include "AppLog.h"
#include "Bundle.h"
#include "Dispatch.h"
#include "backup/BackupGenerations.h"
#include "backup/BackupManager.h"
#include "core/KCConstants.h"
#include "core/KCManager.h"

namespace kc {

BackupUpload::BackupUpload(BackupManager& manager, std::shared_ptr<KCRun> run, KCResultRows rows)
    : manager_(manager), run_(std::move(run)), rows_(std::move(rows)) {}

bool BackupUpload::run() {
  KC_LOG("", "KCBackupController end.");
  if (manager_.noUploadFlag()) return false;
  const std::shared_ptr<Storage> storage = Storage::storage();
  const std::shared_ptr<Storage> uploadStorage = manager_.uploadStorage();
  if (!storage || !uploadStorage) return false;
  // Both paths end in the run's device ID, so the upload maps the local device folder onto the
  // cloud folder of the same name.
  localPath_ = QDir(run_->basePath()).filePath(run_->deviceID());
  const QString cloudPath = "/Settings/" + run_->deviceID();
  KC_LOG("localPath", "%s", qUtf8Printable(localPath_));
  KC_LOG("cloudPath", "%s", qUtf8Printable(cloudPath));
  if (manager_.cancelFlag()) {
    KC_LOG("", "canceled");
    return false;
  }
  const QString routeFile = QDir(run_->restorePath()).filePath(kKCRouteFileName);
  // The route file stands for a complete local run; without it nothing in the cloud is touched.
  if (!QFileInfo(routeFile).isFile()) {
    KC_LOG("", "Failed:no local run[%s]", qUtf8Printable(routeFile));
    report("uploadBackupErrorMessage");
    return false;
  }
  KC_LOG("", "[upload backup data]");
  manager_.updateMenuItem();
  // The rename has to come before the upload, which then finds the item under its new name.
  if (!carryOveriTunes()) return false;

  BackupGenerations generations(
      *storage, "/Settings/" + manager_.deviceID(), run_->folderName(),
      [this] { return manager_.cancelFlag(); }, [this](const QString& key) { report(key); });
  uploadStorage->uploadFromLocalPath(localPath_, cloudPath, {}, true, "overwrite", uploadCallback());
  if (const std::optional<Error> error = uploadStorage->error())
    return handleUploadFailure(*error, generations);
  // A cancel noticed here, after an upload without error, skips pruning and leaves the uploaded
  // data in place.
  if (manager_.cancelFlag()) return false;
  if (!generations.pruneRuns() || !generations.keepNewestMail()) return false;
  // Reached only when upload and pruning both succeeded, so a failed or cancelled run never
  // publishes its rows.
  manager_.setResultSet(rows_);
  manager_.updateMenuItem();
  return true;
}

// Renames the existing cloud item in place, keeping its parent folder: only the last component of
// the export path is used, so "/a/b/X" gives the new name "X". If either path is empty there is
// nothing to carry over, which counts as success.
bool BackupUpload::carryOveriTunes() {
  const QString cloudItem = run_->importiTunesPath();
  const QString newItem = run_->exportiTunesPath();
  if (cloudItem.isEmpty() || newItem.isEmpty()) return true;
  KC_LOG("", "%s", qUtf8Printable(cloudItem));
  KC_LOG("", "%s", qUtf8Printable(newItem));
  const std::shared_ptr<Storage> uploadStorage = manager_.uploadStorage();
  uploadStorage->rename(cloudItem, QFileInfo(newItem).fileName());
  const std::optional<Error> error = uploadStorage->error();
  if (!error) return true;
  KC_LOG("", "Failed:Storage::rename:newName:[%s]", qUtf8Printable(error->description));
  if (!manager_.cancelFlag()) report("uploadBackupErrorMessage");
  return false;
}

// Returns false on every path. A manual run that was not cancelled only reports the error; an
// automatic or cancelled one also removes what this upload had put in the cloud.
bool BackupUpload::handleUploadFailure(const Error& error, BackupGenerations& generations) {
  KC_LOG("", "Failed:Storage::uploadFromLocalPath:toCloudPath:modDate:isDirectory:conflictMode:callback:[%s]",
         qUtf8Printable(error.description));
  if (!manager_.autoFlag() && !manager_.cancelFlag()) {
    // The run's controller has reported its error already; a fresh one makes this one heard.
    auto controller = std::make_shared<KCBackupController>(run_);
    controller->setDelegate(&manager_);
    // Must precede report(), which fetches the controller from the manager.
    manager_.setBackupController(controller);
    report(Storage::meansStorageFull(error) ? "storageOverErrorMessage" : "uploadBackupErrorMessage");
    return false;
  }
  const QString runFolder = run_->restorePath();
  const Result<KCRouteFile::Route> route = KCRouteFile::read(QDir(runFolder).filePath(kKCRouteFileName));
  if (!route) {
    KC_LOG("", "Failed:NSString::stringWithContentsOfFile:encoding:error:[%s]",
           qUtf8Printable(route.error()->description));
    report(BackupGenerations::kDeleteErrorKey);
    return false;
  }
  // Items go first, and the run folder follows only if that removal succeeded and the upload had
  // entered the folder.
  if (generations.removeRouteItems(uploadedItems(*route), {"itunes"}) && enteredFolders_->contains(runFolder))
    generations.removeRunFolder(QFileInfo(runFolder).fileName());
  return false;
}

// Narrows the route to items whose folders the upload entered. With names A and B under one key
// and only A entered, the result holds just A; a key with no match stays, with an empty list.
KCRouteFile::Route BackupUpload::uploadedItems(const KCRouteFile::Route& route) const {
  KCRouteFile::Route uploaded;
  for (auto it = route.begin(); it != route.end(); ++it) {
    QStringList names;
    for (const QString& name : it.value()) {
      const QString itemFolder =
          QDir(localPath_).filePath(QString(kKCImportDirectoryName) + "/" + it.key() + "/" + name);
      if (enteredFolders_->contains(itemFolder)) names << name;
    }
    uploaded.insert(it.key(), names);
  }
  return uploaded;
}

TransferCallback BackupUpload::uploadCallback() const {
  const BackupManager::Callback callback = manager_.callback();
  QStringList typeFolders;
  if (callback) {
    for (const KCResultRow& row : rows_) {
      typeFolders << QDir(localPath_)
                         .filePath(QString(kKCImportDirectoryName) + "/" +
                                   KCManager::settingTypeDictionary().value(row.settingType));
    }
  }
  // Shared because the callable may be copied, and changed only on the main thread. With three
  // rows the messages run (1/3), (2/3), (3/3).
  const auto counter = std::make_shared<qsizetype>(1);
  const qsizetype total = rows_.size();
  return [entered = enteredFolders_, callback, typeFolders, counter, total](int type, const QString& path,
                                                                            quint64) {
    // Only folder entries are wanted; thumbnails report from another thread.
    if (type != TransferType::kStarted || !QFileInfo(path).isDir()) return;
    // Recorded before the progress check, since failure cleanup needs it even when no progress
    // callback is set.
    entered->insert(path);
    if (typeFolders.isEmpty()) return;
    Dispatch::mainAsync([callback, typeFolders, counter, total, path] {
      for (const QString& typeFolder : typeFolders) {
        if (path != typeFolder) continue;
        KC_LOG_TEXT(qUtf8Printable(path + " FOLDER UPLOADING"), QString());
        callback(QString("%1(%2/%3)")
                     .arg(Bundle::mainBundle().localizedString("uploadProcessTextMessage"))
                     .arg(*counter)
                     .arg(total));
        ++*counter;
      }
    });
  };
}

void BackupUpload::report(const QString& messageKey) {
  if (manager_.autoFlag()) return;
  KC_LOG("", "%s", qUtf8Printable(Bundle::mainBundle().localizedString(messageKey)));
  if (const auto controller = manager_.backupController()) controller->setErrorHandling(kResultSuffix, rows_);
}

}  // namespace kc
