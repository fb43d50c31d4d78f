/*
 * Collects the unfinished uploads under the cloud roots, removes them one by one, then clears the
 * private temporary folder, showing each stage in a window. cleanup() hands worker() to
 * Dispatch::async; worker() claims the single run and reports its outcome, while cleanup_main()
 * does the listing and removing. mutex_ guards the window, the hooks, the storage in use and the
 * run state, and is released before the window, the hooks or the storage are called. cancel() sets
 * a flag that the run reads between its steps.
 */
#include "CleanupManager.h"

#include <unistd.h>

#include <QDir>
#include <filesystem>
#include <thread>

#include "AppLog.h"
#include "Bundle.h"
#include "Dispatch.h"
#include "FileAttributeSource.h"
#include "Paths.h"
#include "SharedInstance.h"
#include "Storage.h"

namespace kc {

namespace {

RunningWorkSlot& installedRunningWork() {
  static RunningWorkSlot slot;
  return slot;
}

namespace fs = std::filesystem;

SharedInstance<CleanupManager>& holder() {
  static SharedInstance<CleanupManager> instance;
  return instance;
}

bool exists(const QString& path) {
  std::error_code ignored;
  // A symbolic link in the folder's place counts as there: it is what gets removed.
  return fs::exists(fs::symlink_status(QFile::encodeName(path).toStdString(), ignored));
}

// Removes the folder and everything in it without following symbolic links.
std::optional<Error> removeFolder(const QString& path) {
  std::error_code error;
  // A folder that is already gone is no error for remove_all, so it counts as removed.
  fs::remove_all(QFile::encodeName(path).toStdString(), error);
  if (!error) return std::nullopt;
  return Error{FileAttributeSource::kErrorDomain, error.value(),
               QString::fromStdString(error.message()) + ": " + path};
}

class NothingRunning : public CleanupHooks {
 public:
  bool isSyncRunning() override { return false; }
  bool isBackupRunning() override { return false; }
  bool isBrowserUploadRunning() override { return false; }
};

}  // namespace

std::shared_ptr<CleanupHooks> CleanupHooks::none() { return std::make_shared<NothingRunning>(); }

CleanupManager& CleanupManager::sharedInstance() { return holder().get(); }

void CleanupManager::resetSharedInstance() { holder().reset(); }

CleanupManager::CleanupManager(std::chrono::milliseconds stepPause) : stepPause_(stepPause) {}

// The queued work holds a bare pointer to this object, so destruction waits until the last worker
// has finished.
CleanupManager::~CleanupManager() {
  std::unique_lock lock(mutex_);
  workersDone_.wait(lock, [this] { return workers_ == 0; });
}

void CleanupManager::setWindow(CleanupWindow* window) {
  std::lock_guard lock(mutex_);
  window_ = window;
}

void CleanupManager::setHooks(std::shared_ptr<CleanupHooks> hooks) {
  std::lock_guard lock(mutex_);
  hooks_ = std::move(hooks);
}

// The pointer is copied under the lock and used after it, so an update may call back into the
// manager, for example cancel(), without blocking on mutex_.
void CleanupManager::show(const std::function<void(CleanupWindow&)>& update) const {
  CleanupWindow* window;
  {
    std::lock_guard lock(mutex_);
    window = window_;
  }
  if (window) update(*window);
}

void CleanupManager::cleanup() {
  show([](CleanupWindow& window) { window.showWindow(); });
  {
    // Counted before it is queued, so the destructor also waits for work that has not started yet.
    std::lock_guard lock(mutex_);
    ++workers_;
  }
  Dispatch::async([this] {
    worker();
    // Notifying with the lock held keeps the destructor from ending its wait, and destroying
    // workersDone_, while notify_all() is still using it.
    std::lock_guard lock(mutex_);
    --workers_;
    workersDone_.notify_all();
  });
}

void CleanupManager::setRunningWork(std::shared_ptr<RunningWork> runningWork) {
  installedRunningWork().install(std::move(runningWork));
}

// Returns whether there was a run to cancel. After true, worker() finds the flag set when it ends
// and closes the window.
bool CleanupManager::cancel() {
  std::shared_ptr<Storage> storage;
  {
    std::lock_guard lock(mutex_);
    if (!cancelFlag_) cancelFlag_ = true;
    if (!isRunning_) return false;
    storage = storage_;
  }
  // A long listing stops at its next entry rather than after the whole tree.
  if (storage) storage->cancelForGetListAll();
  return true;
}

QString CleanupManager::busyService() const {
  std::shared_ptr<CleanupHooks> checks;
  {
    std::lock_guard lock(mutex_);
    checks = hooks_;
  }
  // The first service found running is the one named; an empty string means that none is.
  if (checks->isSyncRunning()) return QStringLiteral("Sync");
  if (checks->isBackupRunning()) return QStringLiteral("Backup");
  if (checks->isBrowserUploadRunning()) return QStringLiteral("Upload");
  return {};
}

void CleanupManager::worker() {
  {
    std::lock_guard lock(mutex_);
    // A second cleanup() during a run ends here and leaves the state of the first untouched.
    if (isRunning_) return;
    isRunning_ = true;
    runToken_ = installedRunningWork().record()->hold(WorkKind::Cleanup);
    // Cleared in the same locked section that sets isRunning_, so a cancel() that returned true is
    // not wiped out by the start of its own run.
    cancelFlag_ = false;
  }
  if (const QString busy = busyService(); !busy.isEmpty()) {
    KC_LOG("", "Failed:Cleanup Break for %s Running", qUtf8Printable(busy));
    show([](CleanupWindow& window) {
      window.changeState(CleanupState::kOtherError);
      window.setPathTextField(localized("cleanupBusyErrorWinMessage"));
    });
  } else if (const std::optional<Error> error = cleanup_main()) {
    const int state = error->code == kTimedOut ? CleanupState::kTimeoutError : CleanupState::kOtherError;
    show([state](CleanupWindow& window) { window.changeState(state); });
  }
  bool stopped;
  {
    // The run ends and its cancel flag is read in one locked section: a cancel() either counts for
    // this run or finds none and returns false.
    std::lock_guard lock(mutex_);
    storage_.reset();
    isRunning_ = false;
    runToken_.release();
    stopped = cancelFlag_;
    cancelFlag_ = false;
  }
  if (stopped) show([](CleanupWindow& window) { window.closeWindow(); });
}

// Returns false both on cancel, with `error` left empty, and on a failed listing, with `error`
// set. cleanup_main() returns `error` in both cases, so a cancel is not shown as a failure.
// Nothing is removed until every root is listed, so a failed listing leaves the cloud files as
// they were.
bool CleanupManager::collect(Storage& storage, QStringList& files, std::optional<Error>& error) {
  for (const QString& root : kRoots) {
    if (cancelFlag_) return false;
    const QList<CloudEntry> entries = storage.getListAll(root);
    // Looked at before the storage's error, so that whatever an interrupted listing reports is not
    // taken for a failure.
    if (cancelFlag_) return false;
    if (const std::optional<Error> failure = storage.error()) {
      KC_LOG("", "Failed:cleanup_main:getListAll:[%s]", qUtf8Printable(failure->description));
      error = failure;
      return false;
    }
    for (const CloudEntry& entry : entries) {
      if (cancelFlag_) return false;
      if (Storage::isUnfinishedUpload(entry)) files.append(entry.path);
    }
  }
  return true;
}

void CleanupManager::pause() const { std::this_thread::sleep_for(stepPause_); }

std::optional<Error> CleanupManager::cleanup_main() {
  KC_LOG("", "start cleanup_main");
  const std::shared_ptr<Storage> storage = Storage::storage();
  if (!storage) return std::nullopt;  // the process is ending after the fatal alert
  {
    // From here on cancel() can reach the storage and interrupt a listing.
    std::lock_guard lock(mutex_);
    storage_ = storage;
  }
  show([](CleanupWindow& window) { window.changeState(CleanupState::kPreparation); });

  QStringList files;
  if (std::optional<Error> error; !collect(*storage, files, error)) return error;

  const QString temporary = Paths::privateTemporaryDirectoryPath();
  const bool hasTemporary = exists(temporary);
  if (files.isEmpty() && !hasTemporary) {
    show([](CleanupWindow& window) { window.changeState(CleanupState::kNothingToDo); });
    return std::nullopt;
  }
  show([](CleanupWindow& window) {
    window.changeState(CleanupState::kRunning);
    window.setProgressField(0);
  });
  // The temporary folder counts as one step: three files and the folder make 4, so the files bring
  // 25, 50 and 75 and the folder 100. It is not zero, since having nothing to do returned above,
  // and as a double it keeps the division fractional.
  const double steps = files.size() + (hasTemporary ? 1 : 0);

  for (qsizetype i = 0; i < files.size(); ++i) {
    if (cancelFlag_) return std::nullopt;
    const QString& path = files[i];
    const QString parent = path.left(path.lastIndexOf(u'/'));
    show([&](CleanupWindow& window) { window.setPathTextField(parent); });
    KC_LOG("", "cleanup_main:remove:[%s]", qUtf8Printable(path));
    storage->remove(path, true);
    // The first failure ends the run: files already removed stay removed, and the remaining ones
    // and the temporary folder are not touched.
    if (const std::optional<Error> failure = storage->error()) {
      KC_LOG("", "Failed:cleanup_main:remove:[%s]", qUtf8Printable(failure->description));
      return failure;
    }
    pause();
    show([&](CleanupWindow& window) { window.setProgressField((i + 1) / steps * 100); });
  }

  if (hasTemporary) {
    show([](CleanupWindow& window) { window.setPathTextField(localized("cleanupTempDeleteWinMessage")); });
    const std::optional<Error> failure = removeFolder(temporary);
    KC_LOG(nullptr, "[]Path:NSFileManager::removeItemAtPath:[%s]", qUtf8Printable(temporary));
    if (failure) {
      KC_LOG(nullptr, "[]Failed:NSFileManager::removeItemAtPath:[%s]", qUtf8Printable(failure->description));
      return failure;
    }
    pause();
    show([](CleanupWindow& window) { window.setProgressField(100); });
  }
  // Also makes the folder when there was none before. ensurePrivateDirectory() has to come first,
  // because mkpath would create a missing parent itself, with default permissions. A failure here
  // does not change the result of the run.
  if (!exists(temporary) && Paths::ensurePrivateDirectory(temporary, geteuid()))
    QDir().mkpath(temporary + QStringLiteral("/Thumbnail"));

  show([](CleanupWindow& window) { window.changeState(CleanupState::kFinished); });
  KC_LOG("", "end cleanup_main");
  return std::nullopt;
}

}  // namespace kc
