// The figures the sync status window shows for one direction of a run (uploads or downloads):
// the percentage, the remaining time and its text, and the progress of a run's transfers that
// feeds them.
//
// Thread safety: the functions are reentrant; SyncTransferProgress as stated there.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "Storage.h"
#include "SyncHooks.h"

namespace kc {

// transferred / total as a percentage, at most 100. A total of 0 (the run expected nothing in
// this direction) shows 100: there is nothing left to wait for.
double progressPercent(quint64 transferred, quint64 total);

// Seconds still needed at the run's average rate so far: ceil(elapsed / share - elapsed) with
// share = transferred / total. Nullopt before the first byte, or when there is no estimate.
std::optional<qint64> remainingSeconds(double elapsedSeconds, quint64 transferred, quint64 total);

// The localized words of the remaining-time text.
struct RemainingTexts {
  QString remaining;
  QString second;
  QString minute;
  QString hour;

  // From the application's string table.
  static RemainingTexts fromBundle();
};

// "<remaining> 59 <second>", "<remaining> 1<minute>", "<remaining> 1<hour>",
// "<remaining> 1<hour>2<minute>": seconds up to 59, minutes below an hour, then hours and the
// minutes past them when there are any.
QString humanReadableRemaining(qint64 seconds, const RemainingTexts& texts);

// What the window shows with `transferred` of `total` bytes moved `elapsedSeconds` after the run
// started: the percentage always, the remaining time and the rate (the run's average, "<size>"
// plus `perSec`) once a byte has moved.
SyncProgressDisplay progressDisplay(quint64 transferred, quint64 total, double elapsedSeconds,
                                    const RemainingTexts& texts, const QString& perSec);

// The progress of one direction of a run. Its transfer callback counts the bytes at once (the
// bandwidth limiter reads the count) and posts what the status window shows to the main queue:
// the item's path when a transfer starts; the figures after every report of bytes and at every
// transfer's end, and then, when the run's total has been reached, an empty path.
//
// Thread safety: the callback may be called from any thread, one report at a time (the run's
// transfers run one after another); transferred() from any thread.
class SyncTransferProgress : public std::enable_shared_from_this<SyncTransferProgress> {
 public:
  SyncTransferProgress(SyncDirection direction, quint64 total, std::chrono::steady_clock::time_point start,
                       std::shared_ptr<SyncStatusWindow> window);

  // Holds the progress alive: a thumbnail report may come after the transfer returned.
  TransferCallback callback();
  const std::atomic<quint64>& transferred() const { return transferred_; }

 private:
  void report(int type, const QString& path, quint64 value);

  const SyncDirection direction_;
  const quint64 total_;
  const std::chrono::steady_clock::time_point start_;
  const std::shared_ptr<SyncStatusWindow> window_;
  const RemainingTexts texts_;
  const QString perSec_;
  std::atomic<quint64> transferred_ = 0;
};

}  // namespace kc
