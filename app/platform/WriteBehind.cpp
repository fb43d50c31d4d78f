#include "WriteBehind.h"

#include <fcntl.h>

namespace kc {

bool WriteBehind::written(qint64 end) {
  if (end > started_) {
    if (sync_file_range(fd_, started_, end - started_, SYNC_FILE_RANGE_WRITE) != 0) return false;
    started_ = end;
  }
  const qint64 settle = end - window_;
  if (settle <= settled_) return true;
  if (sync_file_range(fd_, settled_, settle - settled_,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
    return false;
  posix_fadvise(fd_, settled_, settle - settled_, POSIX_FADV_DONTNEED);
  settled_ = settle;
  return true;
}

}  // namespace kc
