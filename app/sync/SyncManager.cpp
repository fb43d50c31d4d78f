#include "SyncManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "Alerts.h"
#include "AppLog.h"
#include "FileManagerUtil.h"
#include "Server.h"
#include "UserDefaults.h"

namespace kc {

SyncManager::SyncManager(QString stateFilePath, SyncShellHooks& shell, SyncBrowserHooks& browser,
                         SyncLocalDisk disk)
    : stateFilePath_(std::move(stateFilePath)), shell_(shell), browser_(browser), disk_(std::move(disk)) {}

void SyncManager::cancel() {
  cancelFlag_ = true;
  std::lock_guard lock(storageMutex_);
  if (storage_) {
    storage_->cancelForGetListAll();
    storage_->cancel();
  }
  if (transfer_) transfer_->cancel();
}

bool SyncManager::stopping() {
  if (!cancelFlag_ && shell_.onlineFlag()) return false;
  KC_LOG("", "canceled");
  return true;
}

SyncRunResult SyncManager::syncOnce(const QList<SyncRoot>& roots) {
  cancelFlag_ = false;
  retryFlag_ = false;
  {
    std::lock_guard lock(storageMutex_);
    storage_ = Storage::storage();
  }
  if (!storage_) return {};
  const qint64 storageType = Server::sharedInstance().storageType();

  QList<std::optional<Scan>> locals;
  for (const SyncRoot& root : roots) {
    Scan scan = scanLocal(root, disk_.files);
    if (scan.error) {
      KC_LOG("", "Failed:NSFileManager::listOfDirectoryAtPathForSync:error:[%s]",
             qUtf8Printable(scan.error->description));
      locals.append(std::nullopt);
    } else {
      locals.append(std::move(scan));
    }
  }
  QList<Scan> clouds;
  for (const SyncRoot& root : roots) {
    Scan scan = scanCloud(*storage_, root, storageType);
    if (scan.error) {
      KC_LOG("", "Failed:Storage::getListAll:[%s]", qUtf8Printable(scan.error->description));
      return {};
    }
    if (stopping()) return {};
    clouds.append(std::move(scan));
  }

  SyncState state = SyncState::load(stateFilePath_);
  auto recorded = [&](const QString& key) -> std::optional<RootState> {
    return state.contains(key) ? std::optional(state.root(key)) : std::nullopt;
  };
  QList<std::optional<std::pair<PrunedRoot, SyncPlan>>> plans;
  quint64 downloadTotal = 0;
  for (qsizetype i = 0; i < roots.size(); ++i) {
    const SyncRoot& root = roots[i];
    if (!locals[i]) {
      plans.append(std::nullopt);
      continue;
    }
    PrunedRoot pruned =
        pruneRoot(recorded(root.localPath), recorded(root.cloudPath), locals[i]->entries, clouds[i].entries);
    SyncPlan plan =
        compareRoot(locals[i]->entries, clouds[i].entries, pruned.local, pruned.cloud, root.cloudPath);
    downloadTotal += plan.downloadTotal;
    plans.append(std::pair(std::move(pruned), std::move(plan)));
  }
  if (!SystemManager::isLimitDisk(downloadTotal, disk_.freeSize())) {
    KC_LOG("M-99996", "Failed:SyncManager:main down_size:%llu]",
           static_cast<unsigned long long>(downloadTotal));
    Alerts::show("errorDialogTitle", "localDiskOverErrorMessage", "ok");
    cancelFlag_ = true;
    return {};
  }

  uploaded_ = 0;
  downloaded_ = 0;
  std::unique_ptr<BandwidthLimiter> limiter = makeLimiter();
  std::thread limiterThread(
      [&limiter] { limiter->run([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }); });
  for (qsizetype i = 0; i < roots.size(); ++i) {
    if (stopping()) break;
    if (!plans[i]) continue;
    auto& [pruned, plan] = *plans[i];
    runRoot(roots[i], plan, pruned.local, pruned.cloud);
    state.setRoot(roots[i].localPath, pruned.local);
    state.setRoot(roots[i].cloudPath, pruned.cloud);
  }

  SyncRunResult result{true, state.save(stateFilePath_), retryFlag_};
  limiter->stop();
  limiterThread.join();
  KC_LOG(nullptr, "writeToFile()=%s", result.stateWriteError ? "NO" : "YES");
  if (result.stateWriteError) {
    KC_LOG(nullptr, "Failed:NSDictionary::writeToFile");
    shell_.showDeskTopMessage("errorDialogTitle", result.stateWriteError->description, 5);
  }
  std::lock_guard lock(storageMutex_);
  storage_.reset();
  return result;
}

std::unique_ptr<BandwidthLimiter> SyncManager::makeLimiter() {
  const bool limitsEnabled =
      Server::sharedInstance().baseSettings().value("band_limitation") != QLatin1String("disable");
  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  auto limit = [&](const char* on, const char* value) {
    return BandLimit{defaults.boolForKey(on), defaults.objectForKey(value).toLongLong()};
  };
  const auto start = std::chrono::steady_clock::now();
  return std::make_unique<BandwidthLimiter>(
      limitsEnabled,
      BandwidthDirection{limit("uploadBandLimit", "uploadBandLimitValue"), &uploaded_,
                         [this](bool paused) { setPaused(true, paused); }},
      BandwidthDirection{limit("downloadBandLimit", "downloadBandLimitValue"), &downloaded_,
                         [this](bool paused) { setPaused(false, paused); }},
      [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); },
      [this] { return !cancelFlag_ && shell_.onlineFlag(); });
}

void SyncManager::setPaused(bool isUpload, bool paused) {
  std::lock_guard lock(storageMutex_);
  if (transfer_ && transferIsUpload_ == isUpload) transfer_->setPauseFlag(paused);
}

void SyncManager::startTransfer(const std::shared_ptr<Storage>& storage, bool isUpload) {
  std::lock_guard lock(storageMutex_);
  transfer_ = storage;
  transferIsUpload_ = isUpload;
}

void SyncManager::endTransfer() {
  std::lock_guard lock(storageMutex_);
  transfer_.reset();
}

void SyncManager::runRoot(const SyncRoot& root, const SyncPlan& plan, RootState& local, RootState& cloud) {
  for (const SyncAction& action : plan.actions) {
    if (stopping()) return;
    perform(root, action, local, cloud);
  }
}

void SyncManager::perform(const SyncRoot& root, const SyncAction& action, RootState& local,
                          RootState& cloud) {
  const QString cloudPath = root.cloudPath + action.path;
  const QString localPath = root.localPath + action.path;
  auto record = [&](const SyncEntry& localEntry, const SyncEntry& cloudEntry) {
    local.insert(action.path, localEntry);
    cloud.insert(action.path, cloudEntry);
  };
  auto drop = [&] {
    local.remove(action.path);
    cloud.remove(action.path);
  };
  switch (action.kind) {
    case SyncActionKind::Record:
      record(*action.local, *action.cloud);
      return;
    case SyncActionKind::InvalidName:
      KC_LOG("", "Invalid FileName[path=%s]", qUtf8Printable(cloudPath));
      return;
    case SyncActionKind::InvalidPath:
      KC_LOG("", "Invalid Path[path=%s]", qUtf8Printable(cloudPath));
      return;
    case SyncActionKind::Conflict:
      KC_LOG("", "Conflict: a folder on one side and a file on the other[path=%s]",
             qUtf8Printable(cloudPath));
      return;
    case SyncActionKind::MakeCloudFolder:
      storage_->mkdir(cloudPath, action.local->modDate);
      if (const auto error = storage_->error()) {
        KC_LOG("", "Failed:Storage::mkdir:[%s]", qUtf8Printable(error->description));
        return;
      }
      record(*action.local, *action.local);
      return;
    case SyncActionKind::RemoveCloud:
      storage_->remove(cloudPath, false);
      if (const auto error = storage_->error()) {
        KC_LOG("", "Failed:Storage::remove:shred:[%s]", qUtf8Printable(error->description));
        return;
      }
      drop();
      browser_.cloudFileNeedsDisplay();
      return;
    case SyncActionKind::MakeLocalFolder:
      if (!QDir().mkpath(localPath) || !Util::setModificationDate(localPath, action.cloud->modDate)) {
        KC_LOG(
            "",
            "Failed:NSFileManager::createDirectoryAtPath:withIntermediateDirectories:attributes:error:[%s]",
            qUtf8Printable(localPath));
        return;
      }
      record(*action.cloud, *action.cloud);
      return;
    // An upload in "overwrite" mode moves the old cloud copy to the cloud trash itself, and after
    // a failed upload Storage brings it back. Removing it first would leave the cloud without the
    // file when the upload fails.
    case SyncActionKind::Replace:
    case SyncActionKind::Upload:
      if (upload(root, *action.local)) record(*action.local, *action.local);
      return;
    case SyncActionKind::Download:
    case SyncActionKind::TrashLocalAndDownload:
      if (download(root, *action.cloud, action.kind == SyncActionKind::TrashLocalAndDownload)) {
        record(*action.cloud, *action.cloud);
      }
      return;
  }
}

bool SyncManager::upload(const SyncRoot& root, const SyncEntry& entry) {
  const QString localPath = root.localPath + entry.path;
  const QString cloudPath = root.cloudPath + entry.path;
  if (cancelFlag_) return false;
  std::shared_ptr<Storage> storage = Storage::storage();
  startTransfer(storage, true);
  storage->uploadFromLocalPath(localPath, cloudPath, entry.modDate, false, "overwrite",
                               [this](int type, const QString&, quint64 value) {
                                 if (type == TransferType::kProgress) uploaded_ += value;
                               });
  endTransfer();
  browser_.cloudFileNeedsDisplay();
  if (const auto error = storage->error()) {
    KC_LOG("", "Failed:Storage::uploadFromLocalPath:toCloudPath:isDirectory:conflictMode:callback:[%s]",
           qUtf8Printable(error->description));
    return false;
  }
  const QFileInfo after(localPath);
  if (!after.exists()) {
    KC_LOG("", "Failed:NSFileManager::attributesOfItemAtPath:error:[%s]", qUtf8Printable(localPath));
    return false;
  }
  if (compareModDates(after.lastModified(), entry.modDate) != 0) {
    // Saved again while it went up: the copy in the cloud is neither version; the next run
    // uploads the new one.
    storage_->remove(cloudPath, true);
    if (const auto error = storage_->error()) {
      KC_LOG("", "Failed:Storage::remove:shred:[%s]", qUtf8Printable(error->description));
    } else {
      retryFlag_ = true;
    }
    return false;
  }
  return true;
}

bool SyncManager::download(const SyncRoot& root, const SyncEntry& entry, bool trashLocalFirst) {
  const QString localPath = root.localPath + entry.path;
  const QString cloudPath = root.cloudPath + entry.path;
  const QString temporary = Util::temporaryFile();
  if (cancelFlag_ || temporary.isEmpty()) return false;
  std::shared_ptr<Storage> storage = Storage::storage();
  startTransfer(storage, false);
  storage->downloadFromCloudPath(cloudPath, temporary, entry.modDate, entry.size, false,
                                 [this](int type, const QString&, quint64 value) {
                                   if (type == TransferType::kProgress) downloaded_ += value;
                                 });
  endTransfer();
  if (const auto error = storage->error()) {
    KC_LOG("", "Failed:Storage::downloadFromCloudPath:toLocalPath:fileSize:isDirectory:callback:[%s]",
           qUtf8Printable(error->description));
    return false;
  }
  if (trashLocalFirst && !shell_.moveToTrash(localPath)) {
    KC_LOG("", "Failed:NSWorkspace::NSWorkspace:source:destination:files:tag:");
    QFile::remove(temporary);
    return false;
  }
  if (!QFile::rename(temporary, localPath)) {
    KC_LOG("", "Failed:NSFileManager::moveItemAtPath:toPath:error:[%s]", qUtf8Printable(localPath));
    return false;
  }
  Util::setModificationDate(localPath, entry.modDate);
  return true;
}

}  // namespace kc
