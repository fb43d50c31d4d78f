// Reports the progress of one file transfer through its callback while the transfer runs: about
// every 0.1 s, type 2 with the bytes moved since the previous report (0 included), read from a
// counter that the transfer keeps. A transfer run again after a failure passes the bytes its
// failed run reported: those are not reported a second time, so that the reports of both runs
// add up to the file's size.
//
// The reports come from a thread of the reporter's own (none without a callback) rather than from
// the global queue, where a transfer waiting for its reporter could starve it. stop() joins that
// thread, and so does the destructor: once the transfer's operation returns, no report follows.
//
// Thread safety: the counter is read on the reporter's thread; the members are called on the
// transfer's thread.
#pragma once

#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "Storage.h"

namespace kc {

class ProgressReporter {
 public:
  ProgressReporter(TransferCallback callback, QString path, std::function<quint64()> bytesDone,
                   quint64 alreadyReported = 0);
  ~ProgressReporter();
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  // Ends the reports and waits for the reporting thread. Later calls do nothing.
  void stop();
  // stop(), then one report of the bytes up to `total` not reported yet.
  void complete(quint64 total);
  // The bytes reported so far, those passed as already reported included.
  quint64 reported() const { return reported_; }

 private:
  void run();
  void reportUpTo(quint64 done);

  const TransferCallback callback_;
  const QString path_;
  const std::function<quint64()> bytesDone_;
  quint64 reported_;  // written by the reporting thread until it is joined
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace kc
