#include "backup/KCWorker.h"

#include <exception>

#include "AppLog.h"
#include "core/KCError.h"

namespace kc {

std::optional<Error> KCWorker::error() const {
  std::lock_guard lock(errorMutex_);
  return error_;
}

std::optional<Error> KCWorker::perform(const std::function<bool()>& steps) {
  running_ = true;
  bool escaped = true;
  const bool succeeded = logExceptions([&] {
    deliverDidBegin();
    const bool stepsSucceeded = steps();
    escaped = false;
    return stepsSucceeded;
  });
  if (escaped) handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInternal));
  // The end callback runs whatever comes after the run (a backup's upload); what it throws is
  // logged, so that running() still goes down and nothing leaves the run.
  logExceptions([&] {
    recordOutcome(succeeded);
    deliverDidEnd();
    return true;
  });
  running_ = false;
  return outcome(succeeded);
}

bool KCWorker::logExceptions(const std::function<bool()>& steps) {
  try {
    return steps();
  } catch (const std::exception& exception) {
    KC_LOG("", "%s", exception.what());
  } catch (...) {
    KC_LOG("", "unknown exception");
  }
  return false;
}

std::optional<Error> KCWorker::outcome(bool succeeded) const {
  if (succeeded) return std::nullopt;
  return error().value_or(KCExtensions::errorWithKCErrorCode(KCErrorInternal));
}

void KCWorker::handleReportError(const Error& error) {
  {
    std::lock_guard lock(errorMutex_);
    if (error_) return;
    error_ = error;
  }
  deliverError(error);
}

void KCWorker::forgetError() {
  std::lock_guard lock(errorMutex_);
  error_.reset();
}

void KCWorker::recordOutcome(bool) {}

}  // namespace kc
