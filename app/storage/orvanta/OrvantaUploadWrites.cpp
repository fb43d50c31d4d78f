/*
 * Passes chunks from the uploading thread to a fixed set of writer threads through one queue, one
 * mutex and one condition variable. The count of writes under way covers waiting chunks as well as
 * running ones, which bounds start() and tells finish() when everything has ended.
 */
#include "OrvantaUploadWrites.h"

#include <utility>

namespace kc {

OrvantaUploadWrites::OrvantaUploadWrites(Write write, int writers) : write_(std::move(write)) {
  writers_.reserve(std::size_t(writers));
  for (int i = 0; i < writers; ++i) writers_.emplace_back([this] { runWriter(); });
}

OrvantaUploadWrites::~OrvantaUploadWrites() {
  {
    std::unique_lock lock(mutex_);
    // Chunks not yet begun are dropped; the writes under way end first.
    underWay_ -= int(waiting_.size());
    waiting_.clear();
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& writer : writers_) writer.join();
}

bool OrvantaUploadWrites::start(OrvantaUploadChunks::Chunk chunk) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return underWay_ < kInFlight || failure_; });
    if (failure_) return false;
    waiting_.push_back(std::move(chunk));
    ++underWay_;
  }
  changed_.notify_all();
  return true;
}

std::vector<quint64> OrvantaUploadWrites::takeWritten() {
  std::lock_guard lock(mutex_);
  return std::exchange(written_, {});
}

std::optional<Error> OrvantaUploadWrites::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return underWay_ == 0; });
  return failure_;
}

void OrvantaUploadWrites::runWriter() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    // Stopping alone does not end the loop; the destructor also empties the queue, so a woken
    // writer finds nothing and returns.
    if (waiting_.empty()) return;
    OrvantaUploadChunks::Chunk chunk = std::move(waiting_.front());
    waiting_.pop_front();
    std::optional<Error> failure;
    // After a failure, chunks are still taken off the queue and counted down, or finish() would
    // wait forever.
    if (!failure_) {
      lock.unlock();
      failure = write_(chunk);
      lock.lock();
    }
    --underWay_;
    if (failure && !failure_) failure_ = std::move(failure);
    if (!failure && !failure_) written_.push_back(quint64(chunk.data.size()));
    changed_.notify_all();
  }
}

}  // namespace kc
