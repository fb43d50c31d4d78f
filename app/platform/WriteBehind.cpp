/*
 * Keeps three marks that advance through the file: write-back started, settled and flushed.
 * written() moves them, and at most one background fdatasync runs at a time.
 */
#include "WriteBehind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kc {

WriteBehind::~WriteBehind() {
  if (flusher_.joinable()) flusher_.join();
}

bool WriteBehind::written(qint64 end) {
  if (end > started_) {
    if (sync_file_range(fd_, started_, end - started_, SYNC_FILE_RANGE_WRITE) != 0) return false;
    started_ = end;
  }
  // With a window of 4 MiB and an end of 6 MiB, the first 2 MiB are settled.
  const qint64 settle = end - window_;
  if (settle <= settled_) return true;
  if (sync_file_range(fd_, settled_, settle - settled_,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
    return false;
  // Comes after the wait because the kernel does not drop dirty pages.
  posix_fadvise(fd_, settled_, settle - settled_, POSIX_FADV_DONTNEED);
  settled_ = settle;
  // The next flush waits until the last one is done: the writing never waits for the disk's.
  if (settled_ - flushedTo_ < flushStep_ || flushing_) return true;
  if (!joinFlush()) return false;
  flushedTo_ = settled_;
  flushing_ = true;
  flusher_ = std::thread([this] {
    if (fdatasync(fd_) != 0) {
      int none = 0;
      // Only the first failure is kept; later ones find a non-zero value.
      flushFailure_.compare_exchange_strong(none, errno);
    }
    flushing_ = false;
  });
  return true;
}

bool WriteBehind::finish() { return joinFlush(); }

bool WriteBehind::joinFlush() {
  if (flusher_.joinable()) flusher_.join();
  if (const int failure = flushFailure_) {
    errno = failure;
    return false;
  }
  return true;
}

}  // namespace kc
