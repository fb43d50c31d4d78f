/*
 * Drives the progress window through a transfer and turns byte and file reports into its texts.
 * open() takes a ModalRun and marks the work as running; the run methods then pass each phase to
 * that run, and close() ends both. Reports start on whichever thread calls callback()'s function
 * and are posted through the run, so the counters change in one place without a lock. The totals
 * must be set before the first report is handled, since the texts and the bar are computed from
 * them.
 */
#include "TransferSession.h"

#include <cmath>
#include <limits>

#include "Bundle.h"
#include "ModalRun.h"
#include "ProgressWinController.h"

namespace kc {
namespace {

QString text(const char* key) { return Bundle::mainBundle().localizedString(QLatin1String(key)); }

// The slot is built on first use and shared by all sessions; C++ makes that first construction
// safe across threads.
RunningWorkSlot& installedRunningWork() {
  static RunningWorkSlot slot;
  return slot;
}

// Seconds left at the pace so far, truncated into the range of the display's argument.
qint32 remainingSeconds(double elapsed, double fraction) {
  // Elapsed over fraction estimates the whole duration: 10 s at 0.25 gives 40 s, so 30 s remain.
  // Past the total it turns negative: 10 s at 1.25 gives -2.
  const double remaining = std::ceil(elapsed / fraction - elapsed);
  // Converting a double outside the range of qint32 is undefined, so large values are capped
  // first. The negated comparison sends NaN here too.
  if (!(remaining < double(std::numeric_limits<qint32>::max()))) return std::numeric_limits<qint32>::max();
  return qint32(remaining);
}

}  // namespace

QString humanReadableRemaining(qint32 seconds) {
  const QString remaining = text("remainingText");
  if (seconds <= 59)
    return QStringLiteral("%1 %2 %3").arg(remaining).arg(std::max(seconds, 0)).arg(text("secondText"));
  if (seconds <= 3599)
    return QStringLiteral("%1 %2%3").arg(remaining).arg(seconds / 60).arg(text("minuteText"));
  // Leftover seconds are dropped: 7199 s is 119 minutes, shown as 1 hour and 59 minutes.
  const qint32 minutes = (seconds / 60) % 60;
  if (minutes == 0) return QStringLiteral("%1 %2%3").arg(remaining).arg(seconds / 3600).arg(text("hourText"));
  return QStringLiteral("%1 %2%3%4%5")
      .arg(remaining)
      .arg(seconds / 3600)
      .arg(text("hourText"))
      .arg(minutes)
      .arg(text("minuteText"));
}

std::shared_ptr<TransferSession> TransferSession::open(const QString& titleKey,
                                                       std::shared_ptr<Storage> storage) {
  std::shared_ptr<ModalRun> run = ModalRun::open(Bundle::mainBundle().localizedString(titleKey));
  // Returning before hold() keeps a refused open from marking a transfer as running.
  if (!run) return nullptr;
  auto session = std::make_shared<TransferSession>(PassKey{}, std::move(run), std::move(storage));
  session->running_ = installedRunningWork().record()->hold(WorkKind::BrowserTransfer);
  return session;
}

void TransferSession::setRunningWork(std::shared_ptr<RunningWork> runningWork) {
  installedRunningWork().install(std::move(runningWork));
}

std::shared_ptr<RunningWork> TransferSession::runningWork() { return installedRunningWork().record(); }

TransferSession::TransferSession(PassKey, std::shared_ptr<ModalRun> run, std::shared_ptr<Storage> storage)
    : run_(std::move(run)), storage_(std::move(storage)) {}

void TransferSession::runCounting(std::function<void()> count, std::function<void()> cancel) {
  run_->runPhase(std::move(count), std::move(cancel));
}

void TransferSession::runTransfer(std::function<void()> transfer) {
  // The bar stops being busy: determinate from now on.
  if (run_->isOpen()) ProgressWinController::sharedInstance().setBusy(false);
  transferStarted_ = true;
  // Taken after counting, so that the time spent there does not slow the estimated pace.
  startTime_ = std::chrono::steady_clock::now();
  run_->runPhase(std::move(transfer), [storage = storage_] { storage->cancel(); });
}

void TransferSession::runSingleTransfer(quint64 bytes, std::function<void()> transfer) {
  totalFiles = 1;
  totalBytes = bytes;
  runTransfer(std::move(transfer));
}

TransferCallback TransferSession::callback() {
  // The path is copied into the posted handler because the worker's reference may be gone when it
  // runs; self keeps the session alive until then.
  return [self = shared_from_this()](int type, const QString& path, quint64 value) {
    self->run_->post([self, type, path, value] {
      self->report(ProgressWinController::sharedInstance(), type, path, value);
    });
  };
}

const std::atomic<bool>& TransferSession::cancelFlag() const { return run_->cancelFlag(); }

bool TransferSession::cancelRequested() const { return run_->cancelRequested(); }

void TransferSession::close() {
  // With a total of 0 showProgress() returns early each time, so the bar is filled here, before
  // the run closes. A session that only counted is left as it is.
  if (run_->isOpen() && transferStarted_ && totalBytes == 0)
    ProgressWinController::sharedInstance().setProgress(100);
  run_->close();
  running_.release();
}

void TransferSession::report(ProgressWinController& window, int type, const QString& path, quint64 value) {
  switch (type) {
    case TransferType::kStarted:
      showProceeded(window);
      window.setFileName(path);
      return;
    case TransferType::kFinished:
      // Counted before the text is made, so the first of three files finishing reads "1 / 3".
      ++filesDone_;
      showProceeded(window);
      showProgress(window);
      return;
    case TransferType::kProgress:
      bytesDone_ += value;
      showProgress(window);
      return;
    default:
      return;
  }
}

void TransferSession::showProceeded(ProgressWinController& window) {
  window.setProceeded(QStringLiteral("%1 / %2").arg(filesDone_).arg(totalFiles.load()));
}

void TransferSession::showProgress(ProgressWinController& window) {
  const quint64 total = totalBytes;
  // Guards the division below.
  if (total == 0) return;
  const double fraction = double(bytesDone_) / double(total);
  // Only the bar is capped: 20 bytes of 16 show 100, while fraction stays 1.25 and the remaining
  // time falls below 0.
  window.setProgress(std::min(fraction * 100.0, 100.0));
  // A fraction of 0 would be a divisor in remainingSeconds(), and there is no pace to judge by
  // yet.
  if (bytesDone_ == 0) return;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime_).count();
  window.setRemaining(humanReadableRemaining(remainingSeconds(elapsed, fraction)));
}

}  // namespace kc
