// Runs a cloud file window's file commands off the main thread: the command's cloud calls run on
// Dispatch's pool through a fresh CloudFileCommands, and its error (none on success) comes back on
// the main queue, so that the window keeps painting and answering while the service takes its time
// (up to its time-out when it stops answering).
//
// While a command runs, the cloud paths it acts on are busy: isBusy() answers true for them, the
// window disables the commands on them, and run() refuses a command on a busy path. The paths are
// free again just before the command's `done` runs. A command whose runner is gone by the time its
// cloud calls return ends there: its outcome is dropped. `done` is let go on the main thread, so
// it may hold what must live until the outcome is handled (the window).
//
// Thread safety: main thread only; `work` runs on a worker, `done` on the main thread.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "CloudFileCommands.h"

namespace kc {

class FileCommandRunner {
 public:
  using Work = std::function<std::optional<Error>(CloudFileCommands& cloud)>;
  using Done = std::function<void(const std::optional<Error>& error)>;

  FileCommandRunner() = default;
  FileCommandRunner(const FileCommandRunner&) = delete;
  FileCommandRunner& operator=(const FileCommandRunner&) = delete;

  // Starts the command with `busyPaths` marked busy; false, and nothing run, when one of them is
  // busy already. `changed` (set once) is told each time the busy paths change.
  bool run(const QStringList& busyPaths, Work work, Done done);
  void setBusyChanged(std::function<void()> changed);
  bool isBusy(const QString& path) const { return busy_.contains(path); }
  bool anyBusy() const { return !busy_.isEmpty(); }

 private:
  void release(const QStringList& paths);

  // How many commands under way act on each path.
  QHash<QString, int> busy_;
  std::function<void()> busyChanged_;
  // Dropped with the runner, so that late outcomes see it is gone.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kc
