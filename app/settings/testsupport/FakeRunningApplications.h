// Running applications for tests: instances are added by hand, each may ignore the request to
// quit or even the forced end, and every request is recorded. A wait for an exit can be held, so
// that a test acts while the caller waits there.
#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

#include "adapters/RunningApplications.h"

namespace kc::testing {

class FakeRunningApplications : public RunningApplications {
 public:
  enum class Behaviour { Quits, IgnoresQuit, RefusesQuit, Unkillable };

  void start(const QString& bundleIdentifier, qint64 pid, Behaviour behaviour = Behaviour::Quits) {
    std::lock_guard lock(mutex_);
    running_[pid] = {bundleIdentifier, behaviour};
  }

  QList<qint64> runningApplicationsWithBundleIdentifier(const QString& bundleIdentifier) override {
    std::lock_guard lock(mutex_);
    QList<qint64> pids;
    for (auto it = running_.cbegin(); it != running_.cend(); ++it)
      if (it->bundleIdentifier == bundleIdentifier) pids << it.key();
    return pids;
  }
  bool terminate(qint64 pid) override {
    std::lock_guard lock(mutex_);
    requests_ << QStringLiteral("terminate %1").arg(pid);
    const Behaviour behaviour = running_.value(pid).behaviour;
    if (behaviour == Behaviour::RefusesQuit) return false;
    if (behaviour == Behaviour::Quits) running_.remove(pid);
    return true;
  }
  bool forceTerminate(qint64 pid) override {
    std::lock_guard lock(mutex_);
    requests_ << QStringLiteral("force %1").arg(pid);
    if (running_.value(pid).behaviour == Behaviour::Unkillable) return false;
    running_.remove(pid);
    return true;
  }
  bool waitUntilExited(qint64 pid, std::chrono::milliseconds) override {
    std::function<void()> onHeld;
    {
      std::lock_guard lock(holdMutex_);
      onHeld = std::exchange(onHeld_, {});
    }
    if (onHeld) {
      onHeld();
      std::unique_lock lock(holdMutex_);
      released_.wait(lock, [this] { return release_; });
    }
    std::lock_guard lock(mutex_);
    return !running_.contains(pid);
  }
  bool launchApplication(const QString& bundleIdentifier) override {
    std::lock_guard lock(mutex_);
    requests_ << QStringLiteral("launch %1").arg(bundleIdentifier);
    return true;
  }

  // The next waitUntilExited() calls `onHeld` on the waiting thread, then waits for
  // releaseExitWait() before it answers.
  void holdNextExitWait(std::function<void()> onHeld) {
    std::lock_guard lock(holdMutex_);
    onHeld_ = std::move(onHeld);
    release_ = false;
  }
  void releaseExitWait() {
    {
      std::lock_guard lock(holdMutex_);
      release_ = true;
    }
    released_.notify_all();
  }

  QStringList requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  struct Instance {
    QString bundleIdentifier;
    Behaviour behaviour = Behaviour::Quits;
  };
  mutable std::mutex mutex_;
  QMap<qint64, Instance> running_;
  QStringList requests_;
  std::mutex holdMutex_;
  std::condition_variable released_;
  std::function<void()> onHeld_;  // guarded by holdMutex_
  bool release_ = false;          // guarded by holdMutex_
};

}  // namespace kc::testing
