/*
 * Counts the commands under way per path around each pool call: run() raises the counts, and
 * release() lowers them on the main thread before `done`.
 */
#include "FileCommandRunner.h"

#include "Dispatch.h"

namespace kc {

void FileCommandRunner::setBusyChanged(std::function<void()> changed) { busyChanged_ = std::move(changed); }

bool FileCommandRunner::run(const QStringList& busyPaths, Work work, Done done) {
  for (const QString& path : busyPaths)
    if (isBusy(path)) return false;
  // Counting starts only after every path has passed the check, so a refusal leaves no counts
  // behind.
  for (const QString& path : busyPaths) ++busy_[path];
  if (busyChanged_) busyChanged_();
  Dispatch::async([this, alive = std::weak_ptr<bool>(alive_), busyPaths, work = std::move(work),
                   done = std::move(done)]() mutable {
    CloudFileCommands cloud;
    std::optional<Error> error = work(cloud);
    // `done` moves on: what it holds is let go on the main thread.
    Dispatch::mainAsync([this, alive, busyPaths, done = std::move(done), error = std::move(error)] {
      // This must come before any member is touched, since `this` may dangle by now.
      if (alive.expired()) return;
      release(busyPaths);
      done(error);
    });
  });
  return true;
}

void FileCommandRunner::release(const QStringList& paths) {
  for (const QString& path : paths)
    if (--busy_[path] <= 0) busy_.remove(path);
  if (busyChanged_) busyChanged_();
}

}  // namespace kc
