#include "SyncManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>
#include <utility>

#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "CleanupManager.h"
#include "Dispatch.h"
#include "FileManagerUtil.h"
#include "Paths.h"
#include "Server.h"
#include "SharedInstance.h"
#include "SyncCloudFolder.h"
#include "SyncRoots.h"
#include "TransferFiles.h"
#include "Trash.h"
#include "UserDefaults.h"
#include "Validator.h"

namespace kc {
namespace {

RunningWorkSlot& installedRunningWork() {
  static RunningWorkSlot slot;
  return slot;
}

class NoShell : public SyncShellHooks {
 public:
  bool onlineFlag() override { return false; }
  void showDeskTopMessage(const QString&, const QString&, int) override {}
  Trash::Outcome moveToTrash(int, const QString&, const QString&) override {
    return Trash::Outcome::refused("no Trash");
  }
  void setSyncMode(int) override {}
  int backupMode() override { return 0; }
  void updateMenuTooltip() override {}
  void updateMenuIcon() override {}
  void setMenuToolTip(const QString&) override {}
  void setMenuIconImage(const QString&) override {}
  void menuItemNeedsDisplay() override {}
  void transferFailed() override {}
};

class NoBrowser : public SyncBrowserHooks {
 public:
  void cloudFileNeedsDisplay() override {}
  void showSyncRunning(bool) override {}
};

class NoStatusWindow : public SyncStatusWindow {
 public:
  void changeState(int) override {}
  void showPath(SyncDirection, const QString&) override {}
  void showProgress(SyncDirection, const SyncProgressDisplay&) override {}
  void showFailure(const QString&) override {}
  void showLeftOut(const QList<SyncLeftOutItem>&) override {}
  void showFinished(const QString&) override {}
};

SharedInstance<SyncManager>& holder() {
  static SharedInstance<SyncManager> instance([] {
    return std::make_unique<SyncManager>(Util::kestrumCloudLibraryPath() + "/sync.plist", SyncHooks{});
  });
  return instance;
}

// Where the action's item is on disk: a local item under its own spelling; an item only in the
// cloud under the cloud's name, in its folder as that is spelled on disk. Every local path of
// the sync is made here, inside the root or not at all (logged).
std::optional<QString> onDisk(const SyncRoot& root, const SyncAction& action) {
  std::optional<QString> joined =
      Validator::localPathInside(root.diskPath, action.local ? action.local->diskPath : action.path);
  if (joined && !action.local) {
    const qsizetype slash = joined->lastIndexOf('/');
    joined = Paths::resolveNormalizationForm(joined->left(slash)) + joined->mid(slash);
  }
  if (!joined)
    KC_LOG("", "Failed:unsafe local path[%s%s]", qUtf8Printable(root.diskPath), qUtf8Printable(action.path));
  return joined;
}

}  // namespace

std::shared_ptr<SyncShellHooks> SyncShellHooks::none() { return std::make_shared<NoShell>(); }
std::shared_ptr<SyncBrowserHooks> SyncBrowserHooks::none() { return std::make_shared<NoBrowser>(); }
std::shared_ptr<SyncStatusWindow> SyncStatusWindow::none() { return std::make_shared<NoStatusWindow>(); }

SyncManager& SyncManager::sharedInstance() { return holder().get(); }
void SyncManager::resetSharedInstance() { holder().reset(); }

SyncManager::SyncManager(QString stateFilePath, SyncHooks hooks, SyncLocalDisk disk)
    : stateFilePath_(std::move(stateFilePath)), disk_(std::move(disk)), hooks_(std::move(hooks)) {}

SyncManager::~SyncManager() {
  std::unique_lock lock(mutex_);
  runBlockEnded_.wait(lock, [this] { return runBlocks_ == 0; });
}

void SyncManager::setHooks(SyncHooks hooks) {
  std::lock_guard lock(hooksMutex_);
  hooks_ = std::move(hooks);
}

SyncHooks SyncManager::hooks() const {
  std::lock_guard lock(hooksMutex_);
  return hooks_;
}

void SyncManager::setRunningWork(std::shared_ptr<RunningWork> runningWork) {
  installedRunningWork().install(std::move(runningWork));
}

void SyncManager::setStartsRefused(bool refused) {
  std::lock_guard lock(mutex_);
  startsRefused_ = refused;
}

bool SyncManager::accept() {
  std::lock_guard lock(mutex_);
  if (startsRefused_) {
    KC_LOG("", "sync start refused while the session ends");
    return false;
  }
  if (isRunning_) return false;
  isRunning_ = true;
  runToken_ = installedRunningWork().record()->hold(WorkKind::Sync);
  cancelFlag_ = false;
  stopped_ = false;
  retryFlag_ = false;
  return true;
}

void SyncManager::sync() {
  if (!accept()) return;
  KC_LOG("", "[sync start]");
  errorFlag_ = false;
  {
    std::lock_guard lock(mutex_);
    ++runBlocks_;
  }
  // The extension fetch is a blocking request, and sync() is called from the main thread too.
  Dispatch::async([this] {
    runBlock();
    std::lock_guard lock(mutex_);
    --runBlocks_;
    runBlockEnded_.notify_all();
  });
}

void SyncManager::runBlock() {
  const Result<QMap<QString, QStringList>> fetched = Server::sharedInstance().getExtensionInfo();
  if (const std::optional<Error> failure = fetched.error()) {
    startFailed(*failure);
    return;
  }
  // The cleanup marks itself running before it asks whether a sync runs, and this start is marked
  // already: of two starts at the same moment at least one refuses.
  if (CleanupManager::sharedInstance().isCleanupProc()) {
    KC_LOG("", "Failed:Sync Break for Cleanup Running");
    endWithoutRun();
    return;
  }
  updateMenuItem();
  const QMap<QString, QStringList>& extensions = fetched.value();
  {
    std::lock_guard lock(mutex_);
    categoryExtensions_ = extensions;
  }
  QStringList listed;
  for (auto it = extensions.cbegin(); it != extensions.cend(); ++it)
    listed.append(it.key() + "=(" + it.value().join(", ") + ")");
  KC_LOG("", "CategoryExtensions:{%s}", qUtf8Printable(listed.join("; ")));

  const SyncHooks hooks = this->hooks();
  Dispatch::mainAsync([hooks] {
    hooks.statusWindow->changeState(1);
    hooks.browser->showSyncRunning(true);
  });
  const QList<SyncRoot> roots = buildSyncRoots(Server::sharedInstance().baseSettings(),
                                               UserDefaults::standardUserDefaults(), extensions);
  const SyncRunResult result = main(roots, hooks);
  showLeftOut(result, hooks);
  if (result.failed()) errorFlag_ = true;
  const bool cancelled = cancelFlag_;
  const bool retry = !cancelled && retryFlag_;
  // Idle before the windows hear of the end: they read isRunning() as they revalidate. The run's
  // state is written by now, so a sync() that starts from here on touches nothing of this run.
  markIdle();
  const QString message = cancelled ? QString() : result.statusMessage(QDateTime::currentDateTime());
  Dispatch::mainAsync([hooks, message, failed = result.failed()] {
    hooks.statusWindow->changeState(0);
    if (!message.isEmpty() && failed) hooks.statusWindow->showFailure(message);
    if (!message.isEmpty() && !failed) hooks.statusWindow->showFinished(message);
    hooks.browser->showSyncRunning(false);
  });
  KC_LOG("", "[sync end]");
  if (retry) {
    KC_LOG("", "[retry sync]");
    sync();
  }
  updateMenuItem();
}

void SyncManager::startFailed(const Error& failure) {
  KC_LOG("", "Failed:Server::extensionInfo[err=%d]", failure.code);
  const SyncHooks hooks = this->hooks();
  // While the last check said online, nothing yet tells the user that the service is out of
  // reach: the check runs now, and the run ends as failed, with its reason.
  const bool unnoticed = hooks.shell->onlineFlag();
  hooks.shell->transferFailed();
  endWithoutRun();
  if (!unnoticed) return;
  errorFlag_ = true;
  const QString message =
      fillPlaceholders(Bundle::mainBundle().localizedString("syncStartFailMessage"), {failure.description});
  Dispatch::mainAsync([hooks, message] { hooks.statusWindow->showFailure(message); });
  updateMenuItem();
}

void SyncManager::endWithoutRun() {
  markIdle();
  Dispatch::mainAsync([hooks = hooks()] { hooks.browser->showSyncRunning(false); });
}

void SyncManager::updateMenuItem() {
  std::lock_guard lock(menuItemMutex_);
  const SyncHooks hooks = this->hooks();
  SyncShellHooks& shell = *hooks.shell;
  const Bundle& bundle = Bundle::mainBundle();
  if (cancelFlag_ || stopped_) {
    shell.setSyncMode(2);
    shell.setMenuToolTip(bundle.localizedString(
        shell.backupMode() == 1 ? "backupWorkAndSyncStopTooltipMessage" : "syncStopTooltipMessage"));
    shell.setMenuIconImage("icon_100_3_32");
  } else {
    const bool running = isRunning_ || retryFlag_;
    shell.setSyncMode(running ? 1 : errorFlag_ ? 4 : 3);
    shell.updateMenuTooltip();
    shell.updateMenuIcon();
    const char* balloon = running      ? "syncStartBalloonMessage"
                          : errorFlag_ ? "syncErrorBalloonMessage"
                                       : "syncFinishBalloonMessage";
    shell.showDeskTopMessage(bundle.localizedString("appTitleTooltipMessage"),
                             bundle.localizedString(balloon), running ? 10 : 0);
  }
  shell.menuItemNeedsDisplay();
}

std::optional<QString> SyncManager::localPath(const QString& cloudPath) {
  return localPathForCloudPath(UserDefaults::standardUserDefaults(), cloudPath);
}

SyncRunResult SyncManager::syncOnce(const QList<SyncRoot>& roots) {
  if (!accept()) return {};
  errorFlag_ = false;
  const SyncHooks hooks = this->hooks();
  const SyncRunResult result = main(roots, hooks);
  showLeftOut(result, hooks);
  if (result.failed()) errorFlag_ = true;
  markIdle();
  return result;
}

void SyncManager::showLeftOut(const SyncRunResult& result, const SyncHooks& hooks) {
  // A run that stopped before its actions knows nothing new: the window keeps the last list.
  if (!result.completed) return;
  Dispatch::mainAsync([window = hooks.statusWindow, items = result.leftOut] { window->showLeftOut(items); });
}

void SyncManager::markIdle() {
  std::unique_lock lock(mutex_);
  // An edit that began before the run was accepted may still go on when the run ended before it
  // loaded its state; it takes the keys that came meanwhile, and what is left is this run's.
  stateEdited_.wait(lock, [this] { return !editingState_; });
  applyStateRemovals(lock);
  // The cancel ends with the run it stopped: what starts next starts afresh, whoever asks.
  stopped_ = cancelFlag_.load();
  cancelFlag_ = false;
  isRunning_ = false;
  runToken_.release();
}

void SyncManager::removeStateRoots(const QStringList& rootKeys) {
  std::unique_lock lock(mutex_);
  pendingStateRemovals_ += rootKeys;
  if (isRunning_ || editingState_) return;
  applyStateRemovals(lock);
}

QStringList SyncManager::pendingStateRemovals() const {
  std::lock_guard lock(mutex_);
  return pendingStateRemovals_;
}

void SyncManager::applyStateRemovals(std::unique_lock<std::mutex>& lock) {
  editingState_ = true;
  while (!pendingStateRemovals_.isEmpty()) {
    const QStringList keys = std::exchange(pendingStateRemovals_, {});
    lock.unlock();
    if (std::optional<SyncState> state = SyncState::read(stateFilePath_)) {
      for (const QString& key : keys) state->removeRoot(key);
      if (const std::optional<Error> failure = state->save(stateFilePath_))
        KC_LOG("", "Failed:NSDictionary::writeToFile:atomically:[%s]", qUtf8Printable(failure->description));
    }
    lock.lock();
  }
  editingState_ = false;
  stateEdited_.notify_all();
}

void SyncManager::cancel() {
  KC_LOG("", "begin cancel");
  {
    std::lock_guard lock(mutex_);
    if (cancelFlag_ || !isRunning_) return;
    cancelFlag_ = true;
  }
  KC_LOG("", "_cancelFlag = YES");
  queue_.cancelAllOperations();
  {
    std::lock_guard lock(storageMutex_);
    if (storage_) {
      storage_->cancelForGetListAll();
      storage_->cancel();
    }
  }
  for (TransferArrays* arrays : {&uploads_, &downloads_}) {
    std::lock_guard lock(arrays->storageMutex);
    for (const std::shared_ptr<Storage>& storage : QList(arrays->storageArray)) storage->cancel();
  }
  Dispatch::mainAsync([window = hooks().statusWindow] { window->changeState(2); });
  updateMenuItem();
  KC_LOG("", "end cancel");
}

bool SyncManager::isSyncingAtPath(const QString& cloudPath) const {
  for (const TransferArrays* arrays : {&uploads_, &downloads_}) {
    std::lock_guard lock(arrays->fileMutex);
    if (arrays->fileArray.contains(cloudPath)) return true;
  }
  return false;
}

std::optional<QList<SyncManager::CloudListing>> SyncManager::scanClouds(Storage& storage,
                                                                        const QList<SyncRoot>& roots,
                                                                        QString& stopReason) {
  QList<CloudListing> clouds;
  for (const SyncRoot& root : roots) {
    CloudListing listing{scanCloud(storage, root)};
    if (listing.scan.error && !cancelFlag_) {
      KC_LOG("", "Failed:Storage::getListAll:[%s]", qUtf8Printable(listing.scan.error->description));
      // Only for a root this computer has: the run leaves a root without its local folder alone.
      const MissingCloudFolder missing = QFileInfo(root.diskPath).isDir()
                                             ? makeMissingCloudFolder(storage, root.cloudPath)
                                             : MissingCloudFolder::Present;
      if (missing == MissingCloudFolder::Unlisted && !cancelFlag_) {
        // The service lists nothing: every further root would wait for it in vain.
        stopReason = root.cloudPath + ": " + listing.scan.error->description;
        return std::nullopt;
      }
      if (missing == MissingCloudFolder::MadeAgain) {
        listing = {scanCloud(storage, root), true};
        if (listing.scan.error)
          KC_LOG("", "Failed:Storage::getListAll:[%s]", qUtf8Printable(listing.scan.error->description));
      }
    }
    if (cancelFlag_) return std::nullopt;
    clouds.append(std::move(listing));
  }
  return clouds;
}

SyncState SyncManager::loadState() {
  {
    // An edit that began before this run was accepted writes first; later ones wait for its end.
    std::unique_lock lock(mutex_);
    stateEdited_.wait(lock, [this] { return !editingState_; });
  }
  return SyncState::load(stateFilePath_);
}

bool SyncManager::stopping(const SyncHooks& hooks) {
  if (!cancelFlag_ && hooks.shell->onlineFlag()) return false;
  KC_LOG("", "canceled");
  return true;
}

SyncRunResult SyncManager::main(const QList<SyncRoot>& roots, const SyncHooks& hooks) {
  {
    std::lock_guard lock(failureMutex_);
    failedTransfers_ = 0;
    firstTransferFailure_.clear();
  }
  {
    std::lock_guard lock(storageMutex_);
    storage_ = Storage::storage();
    if (!storage_) return {};
  }
  // The cloud listings, the state file and the local folders are read at once, each on a thread
  // of its own: the listing mostly waits for the service, the walk for the disk.
  std::optional<QList<CloudListing>> clouds;
  QString cloudStop;
  std::thread cloudThread([&, &storage = *storage_] { clouds = scanClouds(storage, roots, cloudStop); });
  SyncState state;
  std::thread stateThread([&] { state = loadState(); });
  QList<std::optional<Scan>> locals;
  QStringList localFailures;
  for (const SyncRoot& root : roots) {
    Scan scan = scanLocal(root, disk_.files);
    if (scan.error) {
      KC_LOG("", "Failed:NSFileManager::listOfDirectoryAtPathForSync:error:[%s]",
             qUtf8Printable(scan.error->description));
      // A folder that is not there is no root of this computer's; one that is, unread, is a failure.
      if (QFileInfo(root.diskPath).isDir())
        localFailures.append(root.localPath + ": " + scan.error->description);
      locals.append(std::nullopt);
    } else {
      locals.append(std::move(scan));
    }
  }
  cloudThread.join();
  stateThread.join();
  if (!clouds || stopping(hooks)) {
    SyncRunResult stopped;
    if (cancelFlag_) return stopped;
    if (cloudStop.isEmpty()) {
      stopped.stopReason = Bundle::mainBundle().localizedString("offlineErrorMessage");
    } else {
      stopped.stopReason = cloudStop;
      hooks.shell->transferFailed();  // the service may have gone out of reach: the shell checks now
    }
    return stopped;
  }
  auto recorded = [&](const QString& key) -> std::optional<RootState> {
    return state.contains(key) ? std::optional(state.root(key)) : std::nullopt;
  };
  QList<std::optional<SyncPlan>> plans;
  QList<SyncLeftOutItem> leftOut;
  quint64 uploadTotal = 0;
  quint64 downloadTotal = 0;
  QStringList rootFailures;
  for (qsizetype i = 0; i < roots.size(); ++i) {
    const SyncRoot& root = roots[i];
    const CloudListing& cloud = (*clouds)[i];
    if (cloud.madeAgain) {
      // A new, empty folder: what was recorded of it would read the local files as deleted there.
      state.removeRoot(root.localPath);
      state.removeRoot(root.cloudPath);
    }
    // A root this computer does not have is left alone, whatever its cloud listing said.
    if (!locals[i]) {
      plans.append(std::nullopt);
      continue;
    }
    if (cloud.scan.error) {
      rootFailures.append(root.cloudPath + ": " + cloud.scan.error->description);
      plans.append(std::nullopt);
      continue;
    }
    const LeftAlonePaths leftAlone = leaveAlone(root, *locals[i], (*clouds)[i].scan);
    leftOut += leftOutItems(root, *locals[i], cloud.scan);
    const QList<SyncEntry>& localEntries = locals[i]->entries;
    const QList<SyncEntry>& cloudEntries = (*clouds)[i].scan.entries;
    const RootSides sides =
        startingSides(recorded(root.localPath), recorded(root.cloudPath), localEntries, cloudEntries);
    plans.append(compareRoot(localEntries, cloudEntries, sides.local, sides.cloud, root.cloudPath,
                             (*clouds)[i].scan.holdingHidden));
    // Paths on which both sides agree are recorded now, with nothing to wait for; in a rescan of
    // an unchanged tree these are all the paths, and the sides stay as they were read.
    const RootSides settled = settleRoot(sides, localEntries, cloudEntries, *plans.last(), leftAlone);
    uploadTotal += plans.last()->uploadTotal;
    downloadTotal += plans.last()->downloadTotal;
    state.setRoot(root.localPath, settled.local);
    state.setRoot(root.cloudPath, settled.cloud);
  }
  // The service may have gone out of reach: the shell checks now.
  if (!rootFailures.isEmpty()) hooks.shell->transferFailed();
  if (!SystemManager::isLimitDisk(downloadTotal, disk_.freeSize())) {
    KC_LOG("M-99996", "Failed:SyncManager:main down_size:%llu]",
           static_cast<unsigned long long>(downloadTotal));
    Alerts::show("errorDialogTitle", "localDiskOverErrorMessage", "ok");
    cancelFlag_ = true;
    return {};
  }
  {
    std::lock_guard lock(syncDictMutex_);
    syncDict_ = std::move(state);
  }

  const auto start = std::chrono::steady_clock::now();
  const RunProgress progress{
      std::make_shared<SyncTransferProgress>(SyncDirection::Upload, uploadTotal, start, hooks.statusWindow),
      std::make_shared<SyncTransferProgress>(SyncDirection::Download, downloadTotal, start,
                                             hooks.statusWindow)};
  std::unique_ptr<BandwidthLimiter> limiter = makeLimiter(hooks, progress);
  setStepHooks(limiter.get());
  std::thread limiterThread([&limiter] { limiter->run(); });
  for (qsizetype i = 0; i < roots.size(); ++i) {
    bool stopped = stopping(hooks);
    for (qsizetype a = 0; !stopped && plans[i] && a < plans[i]->actions.size(); ++a) {
      if (!(stopped = stopping(hooks))) perform(roots[i], plans[i]->actions[a], hooks, progress);
    }
    if (!stopped) continue;
    // Offline before the end: what was left undone failed (a cancel counts as none).
    noteTransferFailure(roots[i].cloudPath, QStringLiteral("offline"));
    break;
  }

  KC_LOG(nullptr, "Call waitUntilAllOperationsAreFinished()");
  queue_.waitUntilAllOperationsAreFinished();
  KC_LOG(nullptr, "Finished waitUntilAllOperationsAreFinished()");
  landInTurn(stagedDownloads_.takeAll());
  landingQueue_.sync([] {});
  SyncRunResult result;
  result.completed = true;
  result.leftOut = std::move(leftOut);
  result.retry = retryFlag_;
  result.rootFailures = localFailures + rootFailures;
  {
    std::lock_guard lock(failureMutex_);
    result.failedTransfers = failedTransfers_;
    result.firstTransferFailure = firstTransferFailure_;
  }
  {
    std::lock_guard lock(syncDictMutex_);
    if (syncDict_.hasUnsavedChanges()) result.stateWriteError = syncDict_.save(stateFilePath_);
    syncDict_ = {};
  }
  KC_LOG(nullptr, "writeToFile()=%s", result.stateWriteError ? "NO" : "YES");
  limiter->stop();
  limiterThread.join();
  setStepHooks(nullptr);
  if (result.stateWriteError) {
    KC_LOG(nullptr, "Failed:NSDictionary::writeToFile");
    hooks.shell->showDeskTopMessage(Bundle::mainBundle().localizedString("errorDialogTitle"),
                                    result.stateWriteError->description, 5);
  }
  std::lock_guard lock(storageMutex_);
  storage_.reset();
  return result;
}

std::unique_ptr<BandwidthLimiter> SyncManager::makeLimiter(const SyncHooks& hooks,
                                                           const RunProgress& progress) {
  const bool limitsEnabled =
      Server::sharedInstance().baseSettings().value("band_limitation") != QLatin1String("disable");
  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  auto limit = [&](const char* on, const char* value) {
    return BandLimit{defaults.boolForKey(on), defaults.integerForKey(value)};
  };
  const auto start = std::chrono::steady_clock::now();
  return std::make_unique<BandwidthLimiter>(
      limitsEnabled,
      BandwidthDirection{limit("uploadBandLimit", "uploadBandLimitValue"), &progress.upload->transferred(),
                         [this](bool paused) { setPaused(uploads_, paused); }},
      BandwidthDirection{limit("downloadBandLimit", "downloadBandLimitValue"),
                         &progress.download->transferred(),
                         [this](bool paused) { setPaused(downloads_, paused); }},
      [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); },
      [this, shell = hooks.shell] { return !cancelFlag_ && shell->onlineFlag(); });
}

void SyncManager::setPaused(TransferArrays& arrays, bool paused) {
  std::lock_guard lock(arrays.storageMutex);
  for (const std::shared_ptr<Storage>& storage : arrays.storageArray) storage->setPauseFlag(paused);
}

void SyncManager::setStepHooks(BandwidthLimiter* limiter) {
  using Direction = BandwidthLimiter::Direction;
  for (auto [arrays, direction] :
       {std::pair{&uploads_, Direction::Upload}, {&downloads_, Direction::Download}}) {
    std::lock_guard lock(arrays->storageMutex);
    arrays->stepHook = nullptr;
    if (limiter)
      arrays->stepHook = [limiter, direction](quint64 bytes) { limiter->stepped(direction, bytes); };
  }
}

void SyncManager::record(const SyncRoot& root, const QString& path, const SyncEntry& local,
                         const SyncEntry& cloud) {
  std::lock_guard lock(syncDictMutex_);
  syncDict_.record(root.localPath, root.cloudPath, path, local, cloud);
}

void SyncManager::perform(const SyncRoot& root, const SyncAction& action, const SyncHooks& hooks,
                          const RunProgress& progress) {
  if (action.kind == SyncActionKind::Record) return;  // recorded as the plan was made
  const QString cloudPath = root.cloudPath + action.path;
  switch (action.kind) {
    case SyncActionKind::Record:  // returned above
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
      record(root, action.path, *action.local, *action.local);
      return;
    case SyncActionKind::KeepCloudFolder:
      // Hidden items are never synced, so never removed: the folder stays to hold them. Its state
      // stays too, so that the folder does not come back as new.
      KC_LOG("", "Kept:folder holding hidden items[path=%s]", qUtf8Printable(cloudPath));
      return;
    case SyncActionKind::RemoveCloud:
      storage_->remove(cloudPath, false);
      if (const auto error = storage_->error()) {
        KC_LOG("", "Failed:Storage::remove:shred:[%s]", qUtf8Printable(error->description));
        return;
      }
      {
        std::lock_guard lock(syncDictMutex_);
        syncDict_.drop(root.localPath, root.cloudPath, action.path);
      }
      hooks.browser->cloudFileNeedsDisplay();
      return;
    case SyncActionKind::MakeLocalFolder: {
      const std::optional<QString> localPath = onDisk(root, action);
      if (!localPath) return;
      if (!SyncLocalFiles::makeFolder(root.diskPath, *localPath, action.cloud->modDate)) {
        KC_LOG(
            "",
            "Failed:NSFileManager::createDirectoryAtPath:withIntermediateDirectories:attributes:error:[%s]",
            qUtf8Printable(*localPath));
        return;
      }
      record(root, action.path, *action.cloud, *action.cloud);
      return;
    }
    // An upload in "overwrite" mode moves the old cloud copy to the cloud trash itself, and after
    // a failed upload Storage brings it back. Removing it first would leave the cloud without the
    // file when the upload fails.
    case SyncActionKind::Replace:
    case SyncActionKind::Upload: {
      const std::optional<QString> localPath = onDisk(root, action);
      if (!localPath) return;
      queue_.addOperation(
          [this, root, entry = *action.local, localPath = *localPath,
           logCopy = action.kind == SyncActionKind::Upload, hooks,
           progress = progress.upload] { upload(root, entry, localPath, logCopy, hooks, progress); });
      return;
    }
    case SyncActionKind::Download:
    case SyncActionKind::TrashLocalAndDownload: {
      const std::optional<QString> localPath = onDisk(root, action);
      if (!localPath) return;
      queue_.addOperation([this, root, entry = *action.cloud, localPath = *localPath,
                           trashLocalFirst = action.kind == SyncActionKind::TrashLocalAndDownload, hooks,
                           progress = progress.download] {
        download(root, entry, localPath, trashLocalFirst, hooks, progress);
      });
      return;
    }
  }
}

bool SyncManager::beginTransfer(TransferArrays& arrays, const std::shared_ptr<Storage>& storage,
                                const QString& cloudPath, const SyncHooks& hooks) {
  {
    // cancel() sets its flag before it takes this lock: a transfer is either registered in time to
    // be cancelled or sees the flag here and never starts.
    std::lock_guard lock(arrays.storageMutex);
    if (cancelFlag_ || !hooks.shell->onlineFlag()) {
      KC_LOG("", "canceled");
      if (!cancelFlag_) noteTransferFailure(cloudPath, QStringLiteral("offline"));
      return false;
    }
    arrays.storageArray.append(storage);
    storage->setStepHook(arrays.stepHook);
  }
  {
    std::lock_guard lock(arrays.fileMutex);
    arrays.fileArray.append(cloudPath);
  }
  hooks.browser->cloudFileNeedsDisplay();
  return true;
}

void SyncManager::endTransfer(TransferArrays& arrays, const std::shared_ptr<Storage>& storage,
                              const QString& cloudPath, const SyncHooks& hooks) {
  {
    std::lock_guard lock(arrays.storageMutex);
    arrays.storageArray.removeOne(storage);
  }
  {
    std::lock_guard lock(arrays.fileMutex);
    arrays.fileArray.removeOne(cloudPath);
  }
  hooks.browser->cloudFileNeedsDisplay();
}

void SyncManager::upload(const SyncRoot& root, const SyncEntry& entry, const QString& localPath, bool logCopy,
                         const SyncHooks& hooks, const std::shared_ptr<SyncTransferProgress>& progress) {
  const QString cloudPath = root.cloudPath + entry.path;
  std::shared_ptr<Storage> storage = Storage::storage();
  if (!storage || !beginTransfer(uploads_, storage, cloudPath, hooks)) return;
  if (disk_.beforeTransfer) disk_.beforeTransfer(localPath);
  // Read from the file opened here, below the root, and dated by the same file afterwards: a
  // folder on the way swapped for a link meanwhile cannot bring another file's contents up.
  const std::optional<LocalFile> file = SyncLocalFiles::openToUpload(root.diskPath, localPath);
  if (!file) {
    KC_LOG("", "Failed:unsafe local path[%s]", qUtf8Printable(localPath));
    noteTransferFailure(cloudPath, "not a file below the sync folder: " + localPath);
    endTransfer(uploads_, storage, cloudPath, hooks);
    return;
  }
  if (logCopy) KC_LOG("", "copy %s to %s", qUtf8Printable(localPath), qUtf8Printable(cloudPath));
  storage->uploadFromLocalPath(*file, cloudPath, entry.modDate, false, "overwrite", progress->callback());
  if (const auto error = storage->error()) {
    KC_LOG("", "Failed:Storage::uploadFromLocalPath:toCloudPath:isDirectory:conflictMode:callback:[%s]",
           qUtf8Printable(error->description));
    if (noteTransferFailure(cloudPath, error->description)) hooks.shell->transferFailed();
  } else if (const QDateTime after = SyncLocalFiles::modificationDate(*file); !after.isValid()) {
    KC_LOG("", "Failed:NSFileManager::attributesOfItemAtPath:error:[%s]", qUtf8Printable(localPath));
  } else if (compareModDates(after, entry.modDate) != 0) {
    // Saved again while it went up: the copy in the cloud is neither version; the next run
    // uploads the new one.
    storage->remove(cloudPath, true);
    if (const auto removeError = storage->error()) {
      KC_LOG("", "Failed:Storage::remove:shred:[%s]", qUtf8Printable(removeError->description));
    } else {
      retryFlag_ = true;
    }
  } else {
    record(root, entry.path, entry, entry);
  }
  endTransfer(uploads_, storage, cloudPath, hooks);
}

void SyncManager::download(const SyncRoot& root, const SyncEntry& entry, const QString& localPath,
                           bool trashLocalFirst, const SyncHooks& hooks,
                           const std::shared_ptr<SyncTransferProgress>& progress) {
  const QString cloudPath = root.cloudPath + entry.path;
  std::shared_ptr<Storage> storage = Storage::storage();
  if (!storage || !beginTransfer(downloads_, storage, cloudPath, hooks)) return;
  if (disk_.beforeTransfer) disk_.beforeTransfer(localPath);
  // The download is staged, written and renamed through its folder opened below the root, so
  // that it lands there (or nowhere) whatever the folder's name leads to meanwhile; beside its
  // target, putting it in place is a rename on one file system.
  std::optional<SyncLocalFolder> folder = SyncLocalFolder::holding(root.diskPath, localPath);
  if (!folder) {
    KC_LOG("", "Failed:unsafe local path[%s]", qUtf8Printable(localPath));
    noteTransferFailure(cloudPath, "not below the sync folder: " + localPath);
    endTransfer(downloads_, storage, cloudPath, hooks);
    return;
  }
  auto staged = std::make_unique<TransferFiles::TemporaryFile>(
      TransferFiles::besideTarget(folder->itemPath(), ".sync"));
  // Flushed to the disk below, with other downloads of the run, before it is put in place.
  storage->setFlushedByCaller(true);
  storage->downloadFromCloudPath(cloudPath, staged->path(), entry.modDate, entry.size, false,
                                 progress->callback());
  if (const auto error = storage->error()) {
    KC_LOG("", "Failed:Storage::downloadFromCloudPath:toLocalPath:fileSize:isDirectory:callback:[%s]",
           qUtf8Printable(error->description));
    if (noteTransferFailure(cloudPath, error->description)) hooks.shell->transferFailed();
    endTransfer(downloads_, storage, cloudPath, hooks);
    return;
  }
  landInTurn(stagedDownloads_.add(
      {root, entry, localPath, trashLocalFirst, hooks, storage, std::move(*folder), std::move(staged)}));
}

void SyncManager::landInTurn(std::vector<SyncStagedDownloads::Download> batch) {
  if (batch.empty()) return;
  landingQueue_.sync([] {});
  // A task must be copyable; the batch's staged files are not.
  auto held = std::make_shared<std::vector<SyncStagedDownloads::Download>>(std::move(batch));
  landingQueue_.async([this, held] { land(std::move(*held)); });
}

void SyncManager::land(std::vector<SyncStagedDownloads::Download> downloads) {
  if (downloads.empty()) return;
  QStringList paths;
  for (const SyncStagedDownloads::Download& download : downloads) paths.append(download.staged->path());
  const QList<std::optional<QString>> notTaken = disk_.flush(paths);
  for (qsizetype i = 0; i < qsizetype(downloads.size()); ++i) {
    const SyncStagedDownloads::Download& download = downloads[i];
    const QString cloudPath = download.root.cloudPath + download.entry.path;
    if (notTaken[i]) {
      if (noteTransferFailure(cloudPath, *notTaken[i])) download.hooks.shell->transferFailed();
    } else if (const auto failure = putInPlace(download.folder, download.staged->path(), download.localPath,
                                               download.trashLocalFirst, *download.hooks.shell)) {
      noteTransferFailure(cloudPath, *failure);
    } else {
      Util::setModificationDate(download.folder.itemPath(), download.entry.modDate);
      record(download.root, download.entry.path, download.entry, download.entry);
    }
    endTransfer(downloads_, download.storage, cloudPath, download.hooks);
  }
}

bool SyncManager::noteTransferFailure(const QString& cloudPath, const QString& reason) {
  // A cancelled transfer ends with an error too; the cancel is the user's, not a failure.
  if (cancelFlag_) return false;
  std::lock_guard lock(failureMutex_);
  if (failedTransfers_++ > 0) return false;
  firstTransferFailure_ = cloudPath + ": " + reason;
  return true;
}

std::optional<QString> SyncManager::putInPlace(const SyncLocalFolder& folder, const QString& staged,
                                               const QString& localPath, bool trashOld,
                                               SyncShellHooks& shell) {
  // The Trash takes the item out of the open folder: never a file that a swapped folder leads to.
  std::optional<QString> inTrash;
  if (trashOld) {
    const Trash::Outcome moved = folder.moveItemToTrash(shell, localPath);
    if (!moved) {
      KC_LOG("", "Failed:NSWorkspace::NSWorkspace:source:destination:files:tag:");
      return Trash::oldCopyKept(localPath, moved);
    }
    inTrash = moved.path;
  }
  if (disk_.rename(staged, folder.itemPath())) return std::nullopt;
  KC_LOG("", "Failed:NSFileManager::moveItemAtPath:toPath:error:[%s]", qUtf8Printable(localPath));
  if (inTrash && !Trash::putBack(*inTrash, folder.itemPath()))
    KC_LOG("", "Failed:NSFileManager::moveItemAtPath:toPath:error:[%s]", qUtf8Printable(*inTrash));
  return "not put in place at " + localPath;
}

QString SyncRunResult::statusMessage(const QDateTime& endedAt) const {
  const Bundle& bundle = Bundle::mainBundle();
  const QString time = endedAt.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
  if (!failed()) return fillPlaceholders(bundle.localizedString("syncFinishedStatusWinMessage"), {time});
  QStringList lines{fillPlaceholders(bundle.localizedString("syncErrorStatusWinMessage"), {time})};
  if (!stopReason.isEmpty()) lines.append(stopReason);
  lines += rootFailures;
  if (failedTransfers > 0) lines.append(firstTransferFailure);
  if (stateWriteError) lines.append(stateWriteError->description);
  return lines.join(u'\n');
}

}  // namespace kc
