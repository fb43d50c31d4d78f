// The lifecycle every settings worker shares: the exporters, the importers, the zip archivers
// (and through them the backup and restore archivers) and the backup and restore controllers.
// A subclass supplies its own steps and tells its own delegate; this base runs them as one run:
//
//   running() goes up, the begin callback, the steps, the outcome recorded (recordOutcome), the
//   end callback, running() goes down.
//
// An exception that escapes the steps is logged and reported as settings error 5 (internal), and
// the run fails; no exception leaves a run. perform() returns the run's failure as Error.h has
// it: nothing after success, else the first error the run reported (settings error 5 when it
// failed without reporting one).
//
// Errors: handleReportError() keeps the first error of a run and hands it to the delegate
// (deliverError); later ones of the same run are dropped, so the delegate hears one per run.
// forgetError() starts a new run's errors: workers that serve several runs call it as each run
// begins; a controller serves one run and never does.
//
// Thread safety: perform() runs on the caller's thread, one run at a time per object, and the
// callbacks come on that thread. running(), error() and handleReportError() may be used from any
// thread (a controller's stop() reports from the stopping thread); the error is guarded by
// errorMutex_.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "Error.h"

namespace kc {

class KCWorker {
 public:
  virtual ~KCWorker() = default;

  bool running() const { return running_; }
  // The first error of the current or last run.
  std::optional<Error> error() const;

 protected:
  KCWorker() = default;
  KCWorker(const KCWorker&) = delete;
  KCWorker& operator=(const KCWorker&) = delete;

  // One run of the steps, which return whether the run succeeded; see above.
  std::optional<Error> perform(const std::function<bool()>& steps);
  // The steps' result; an exception that escapes them is logged and gives false (nothing is
  // reported: for steps around a run whose own failures have been reported).
  static bool logExceptions(const std::function<bool()>& steps);
  // The run's outcome as perform() returns it: nothing when it succeeded, else its error
  // (settings error 5 when it reported none).
  std::optional<Error> outcome(bool succeeded) const;

  // Keeps the error when it is the run's first and delivers it then.
  void handleReportError(const Error& error);
  void forgetError();
  void setRunning(bool running) { running_ = running; }

 private:
  virtual void deliverDidBegin() = 0;
  virtual void deliverDidEnd() = 0;
  virtual void deliverError(const Error& error) = 0;
  // Marks the run's item succeeded or failed before the end callback; the base records nothing.
  virtual void recordOutcome(bool succeeded);

  std::atomic<bool> running_{false};
  mutable std::mutex errorMutex_;
  std::optional<Error> error_;  // guarded by errorMutex_
};

}  // namespace kc
