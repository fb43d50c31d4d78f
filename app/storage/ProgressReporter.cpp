/*
 * Turns a running byte counter into increments for a callback, from a thread that wakes every 100
 * ms until stop() sets a flag and joins it. complete() joins first and then reports the rest on
 * the caller's thread, so the two never touch reported_ at once.
 */
#include "ProgressReporter.h"

#include <algorithm>
#include <chrono>

namespace kc {
namespace {

constexpr std::chrono::milliseconds kPeriod(100);

}  // namespace

ProgressReporter::ProgressReporter(TransferCallback callback, QString path,
                                   std::function<quint64()> bytesDone, quint64 alreadyReported)
    : callback_(std::move(callback)),
      path_(std::move(path)),
      bytesDone_(std::move(bytesDone)),
      reported_(alreadyReported) {
  if (callback_) thread_ = std::thread([this] { run(); });
}

ProgressReporter::~ProgressReporter() { stop(); }

void ProgressReporter::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ProgressReporter::complete(quint64 total) {
  stop();
  if (callback_) reportUpTo(total);
}

void ProgressReporter::run() {
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kPeriod, [this] { return stopping_; })) {
    // The callback runs unlocked, so stop() can set its flag meanwhile.
    lock.unlock();
    reportUpTo(bytesDone_());
    lock.lock();
  }
}

// The bytes a run has moved never count below what was reported before it.
void ProgressReporter::reportUpTo(quint64 done) {
  // With 300 already reported, a rerun at 100 reports 0 and at 450 reports 150.
  const quint64 reached = std::max(done, reported_);
  callback_(TransferType::kProgress, path_, reached - reported_);
  reported_ = reached;
}

}  // namespace kc
