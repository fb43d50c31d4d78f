// Write-behind for a file written from its start to its end in one pass, such as a download: each
// range written is handed to the disk at once, and the ranges a window behind the end are waited
// for and dropped from the page cache. The file then holds at most about a window of the page
// cache, whatever its size: a long write neither piles up dirty pages until the kernel throttles
// the writer nor draws fresh memory for every page, since the pages dropped are used again.
//
// The caching is advice only: a range the kernel will not write back or drop stays cached. A
// failure of the disk to write a range back is not: the wait reports it here, once (a later
// fsync of the file no longer sees it), so written() answers false and the writer must treat the
// file as failed.
//
// Thread safety: one thread at a time, the one writing the file.
#pragma once

#include <QtGlobal>

namespace kc {

class WriteBehind {
 public:
  static constexpr qint64 kDefaultWindow = 32 * 1024 * 1024;

  // For the file open for writing at `fd`, which the caller keeps open while this object is used.
  explicit WriteBehind(int fd, qint64 window = kDefaultWindow) : fd_(fd), window_(window) {}

  // The file holds its bytes up to `end` (written through, not left in a user-space buffer).
  // False, with errno set, when the kernel failed to hand a range to the disk or the disk failed
  // to write one back; the file must then not be used as written.
  bool written(qint64 end);

 private:
  int fd_;
  qint64 window_;
  qint64 started_ = 0;  // handed to the disk up to here
  qint64 settled_ = 0;  // written back and dropped up to here
};

}  // namespace kc
