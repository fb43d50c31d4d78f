// The reports of one transfer operation as its callback receives them, from any thread. A report
// that comes after the test called operationReturned() is recorded as late: a transfer must have
// joined its progress reporter before it returns.
#pragma once

#include <QString>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "Storage.h"

namespace kc::testing {

class TransferReports {
 public:
  TransferCallback callback() {
    return [this](int type, const QString& path, quint64 value) {
      std::lock_guard lock(mutex_);
      if (returned_) late_ = true;
      seen_.push_back({type, path, value});
      changed_.notify_all();
    };
  }
  // Waits until the progress reports add up to at least the bytes (at most a minute).
  void waitForProgress(quint64 bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::minutes(1), [&] { return progressSumLocked() >= bytes; });
  }
  void operationReturned() {
    std::lock_guard lock(mutex_);
    returned_ = true;
  }
  bool late() const {
    std::lock_guard lock(mutex_);
    return late_;
  }
  int count(int type) const {
    std::lock_guard lock(mutex_);
    return int(std::count_if(seen_.begin(), seen_.end(), [type](const Seen& s) { return s.type == type; }));
  }
  quint64 progressSum() const {
    std::lock_guard lock(mutex_);
    return progressSumLocked();
  }
  // The value of the last type-1 report; nothing without one.
  std::optional<quint64> finished() const {
    std::lock_guard lock(mutex_);
    for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
      if (it->type == TransferType::kFinished) return it->value;
    return std::nullopt;
  }
  QStringList paths() const {
    std::lock_guard lock(mutex_);
    QStringList paths;
    for (const Seen& s : seen_)
      if (s.type != TransferType::kThumbnailUploaded && !paths.contains(s.path)) paths.append(s.path);
    return paths;
  }

 private:
  struct Seen {
    int type;
    QString path;
    quint64 value;
  };
  quint64 progressSumLocked() const {
    quint64 sum = 0;
    for (const Seen& s : seen_) sum += s.type == TransferType::kProgress ? s.value : 0;
    return sum;
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Seen> seen_;
  bool returned_ = false;
  bool late_ = false;
};

}  // namespace kc::testing
