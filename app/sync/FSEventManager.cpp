#include "FSEventManager.h"

#include "AppLog.h"
#include "Server.h"
#include "SharedInstance.h"
#include "SyncRoots.h"
#include "TreeWatcher.h"
#include "UserDefaults.h"

namespace kc {

namespace {

SharedInstance<FSEventManager>& holder() {
  static SharedInstance<FSEventManager> instance;
  return instance;
}

class NoSync : public FSEventHooks {
 public:
  bool isSyncRunning() override { return false; }
  void startSync() override {}
};

}  // namespace

std::shared_ptr<FSEventHooks> FSEventHooks::none() { return std::make_shared<NoSync>(); }

FSEventManager& FSEventManager::sharedInstance() { return holder().get(); }

void FSEventManager::resetSharedInstance() { holder().reset(); }

FSEventManager::FSEventManager(std::chrono::milliseconds quietPeriod) : quietPeriod_(quietPeriod) {}

FSEventManager::~FSEventManager() { cancel(); }

void FSEventManager::setHooks(std::shared_ptr<FSEventHooks> hooks) {
  std::lock_guard lock(mutex_);
  hooks_ = std::move(hooks);
}

std::shared_ptr<FSEventHooks> FSEventManager::hooks() const {
  std::lock_guard lock(mutex_);
  return hooks_;
}

QStringList FSEventManager::dirPathArray() const {
  std::lock_guard lock(mutex_);
  return dirPathArray_;
}

std::optional<FSEventManager::Clock::time_point> FSEventManager::syncStartDate() const {
  std::lock_guard lock(mutex_);
  return syncStartDate_;
}

void FSEventManager::updateWatchDir() {
  cancel();
  // The sync's own roots with every base setting on: the run decides what it skips.
  const QList<SyncRoot> roots = buildSyncRoots({}, UserDefaults::standardUserDefaults(), {});
  {
    std::lock_guard lock(mutex_);
    dirPathArray_.clear();
    // As spelled on disk: a folder named in decomposed form cannot be watched under its composed
    // name.
    for (const SyncRoot& root : roots) dirPathArray_.append(root.diskPath);
  }
  run();
}

void FSEventManager::run() {
  std::lock_guard lock(mutex_);
  if (isRunning_) return;
  // A loop that ended on its own has finished its last step; only its thread is left to join.
  if (loop_.joinable()) loop_.join();
  isRunning_ = true;
  cancelFlag_ = false;
  loop_ = std::thread([this, folders = dirPathArray_] { main(folders); });
}

void FSEventManager::cancel() {
  std::thread loop;
  {
    std::lock_guard lock(mutex_);
    if (cancelFlag_) return;
    cancelFlag_ = true;
    loop = std::move(loop_);
  }
  if (loop.joinable()) loop.join();
}

void FSEventManager::main(QStringList folders) {
  KC_LOG("", "[FSEvent start]");
  {
    TreeWatcher watcher;
    if (watcher.isValid()) {
      for (const QString& folder : folders) watcher.watchTree(folder);
      isWatching_ = true;
      quint64 eventId = 0;
      while (!cancelFlag_) {
        startSyncWhenDue(*hooks());
        const QList<TreeWatcher::Change> changes = watcher.wait(kLoopTurn);
        for (const TreeWatcher::Change& change : changes)
          KC_LOG("", "Detect:%s[eventId=%llu][flags=%x]", qUtf8Printable(change.path), ++eventId,
                 change.mask);
        if (!changes.isEmpty()) {
          std::lock_guard lock(mutex_);
          syncStartDate_ = Clock::now() + quietPeriod_;
        }
      }
    }
  }
  isWatching_ = false;
  KC_LOG("", "[FSEvent end]");
  isRunning_ = false;
}

// Only the loop's thread writes syncStartDate_, so what it read stays true while the hooks run.
void FSEventManager::startSyncWhenDue(FSEventHooks& hooks) {
  if (!Server::sharedInstance().loginFlag()) return;
  const std::optional<Clock::time_point> due = syncStartDate();
  if (!due || Clock::now() <= *due) return;
  if (hooks.isSyncRunning()) {
    std::lock_guard lock(mutex_);
    syncStartDate_ = Clock::now() + quietPeriod_;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    syncStartDate_.reset();
  }
  hooks.startSync();
}

}  // namespace kc
