// One transfer of a cloud file window (a download of the selection, the download of one file
// for opening, an upload) under the application's progress window, on top of ModalRun: the
// counting phase with the bar busy and "preparationText", then the transfer phase with the bar
// determinate, fed by the storage object's transfer callbacks. Each callback is posted to the
// main thread and updates the window there:
//   0 (started)   the file name shows the path; the proceeded text "%lu / %lu" reads files done
//                 of total files, so k-1 while the k-th file runs;
//   1 (finished)  files done grows by one, the proceeded text follows, then the bar and the
//                 remaining time as for 2 without adding bytes;
//   2 (bytes)     bytes done grows by the value; the bar shows bytes done of total bytes (at
//                 most 100%); once some bytes are done the remaining time shows (below 0 as 0
//                 seconds: the upload's total is an estimate);
// other types are ignored (the upload handles its thumbnail reports, 3, itself).
// With a total of 0 bytes no remaining time ever shows, and the bar is full at the end.
//
// Cancel asks the phase's cancellation once per transfer: the counting phase's own (the download
// cancels the storage object, the upload only reads cancelFlag()), the transfer phase's the
// storage object's cancel(), whose error then reads code 3072.
//
// Lifetime: shared by the caller, the workers and the posted handlers, like the ModalRun below;
// what arrives after close() touches nothing.
//
// Thread safety: open(), the run*() calls and close() on the main thread (Qt's); the totals are
// written by the counting worker before the transfer phase and read on the main thread after it;
// bytes and files done are written and read only by the handlers on the main thread; callback()'s
// function, storage(), cancelFlag() and cancelRequested() any thread.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "RunningWork.h"
#include "Storage.h"

namespace kc {

class ModalRun;
class ProgressWinController;

// The remaining-time text for `seconds`: "remainingText" and the seconds ("%@ %d %@") up to 59,
// the minutes ("%@ %d%@") up to 3599, then the hours, with the minutes past the hour unless none
// ("%@ %d%@" or "%@ %d%@%d%@"). Below 0 reads as 0 seconds.
QString humanReadableRemaining(qint32 seconds);

class TransferSession : public std::enable_shared_from_this<TransferSession> {
 public:
  // Opens the run titled with the key's text and keeps `storage` for the whole transfer; null
  // when the run cannot open (another holds the progress window).
  static std::shared_ptr<TransferSession> open(const QString& titleKey, std::shared_ptr<Storage> storage);
  // The application's record, in which each session marks a browser transfer running from open()
  // to close(), so that the cleanup of unfinished uploads refuses meanwhile, and which the cloud
  // file windows' guards read; a record of the windows' own until one is installed. Any thread.
  static void setRunningWork(std::shared_ptr<RunningWork> runningWork);
  static std::shared_ptr<RunningWork> runningWork();

  Storage& storage() { return *storage_; }
  std::atomic<quint64> totalBytes{0};
  std::atomic<quint64> totalFiles{0};

  // Counting phase on the pool; Cancel runs `cancel` once (download: storage cancel; upload: none).
  void runCounting(std::function<void()> count, std::function<void()> cancel);
  // Transfer phase: the bar determinate, the start time taken, `transfer` on the pool, Cancel =
  // storage cancel once.
  void runTransfer(std::function<void()> transfer);
  // The single-file download: straight to the transfer phase with these totals.
  void runSingleTransfer(quint64 totalBytes, std::function<void()> transfer);
  // The callback for Storage: each report posted to the main thread (types 0, 1, 2 update the
  // window as said above; other types ignored).
  TransferCallback callback();
  const std::atomic<bool>& cancelFlag() const;
  bool cancelRequested() const;
  // The bar full when nothing was to be moved; then the window goes.
  void close();

 private:
  struct PassKey {};

 public:
  TransferSession(PassKey, std::shared_ptr<ModalRun> run, std::shared_ptr<Storage> storage);

 private:
  void report(ProgressWinController& window, int type, const QString& path, quint64 value);
  void showProceeded(ProgressWinController& window);
  void showProgress(ProgressWinController& window);

  const std::shared_ptr<ModalRun> run_;
  const std::shared_ptr<Storage> storage_;
  RunningWork::Token running_;  // main thread only
  // Main thread only.
  bool transferStarted_ = false;
  std::chrono::steady_clock::time_point startTime_;
  quint64 bytesDone_ = 0;
  quint64 filesDone_ = 0;
};

}  // namespace kc
