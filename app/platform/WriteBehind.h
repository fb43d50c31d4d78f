// Write-behind for a file written from its start to its end in one pass, such as a download: each
// range written is handed to the disk at once, and the ranges a window behind the end are waited
// for and dropped from the page cache. The file then holds at most about a window of the page
// cache, whatever its size: a long write neither piles up dirty pages until the kernel throttles
// the writer nor draws fresh memory for every page, since the pages dropped are used again.
//
// A file that is to be flushed once written (a download, before it is put in place) is also
// flushed through to the disk every flush step, on a thread of the object's own while the writing
// goes on: on a disk with a cache of its own, the final flush would otherwise wait for the disk to
// write all of the file it holds. The final flush then finds little left, whatever the file's size.
//
// The caching is advice only: a range the kernel will not write back or drop stays cached. A
// failure of the disk to write a range back is not: a wait or a flush reports it here, once (a
// later fsync of the file no longer sees it), so written() or finish() answers false and the
// writer must treat the file as failed.
//
// Thread safety: one thread at a time, the one writing the file; the flushes run on the object's
// own thread, which finish() and the destructor wait for.
#pragma once

#include <QtGlobal>
#include <atomic>
#include <thread>

namespace kc {

class WriteBehind {
 public:
  static constexpr qint64 kDefaultWindow = 32 * 1024 * 1024;
  static constexpr qint64 kDefaultFlushStep = 128 * 1024 * 1024;

  // For the file open for writing at `fd`, which the caller keeps open while this object is used.
  explicit WriteBehind(int fd, qint64 window = kDefaultWindow, qint64 flushStep = kDefaultFlushStep)
      : fd_(fd), window_(window), flushStep_(flushStep) {}
  // Waits for a flush under way.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The file holds its bytes up to `end` (written through, not left in a user-space buffer).
  // False, with errno set, when the kernel failed to hand a range to the disk or the disk failed
  // to write one back; the file must then not be used as written.
  bool written(qint64 end);
  // The file is written: waits for a flush under way. False, with errno set, when a flush found
  // that the disk failed to write a range back.
  bool finish();

 private:
  // Waits for the flush under way, if any; false, errno set, when one has failed.
  bool joinFlush();

  int fd_;
  qint64 window_;
  qint64 flushStep_;
  qint64 started_ = 0;    // handed to the disk up to here
  qint64 settled_ = 0;    // written back and dropped up to here
  qint64 flushedTo_ = 0;  // a flush was started once the file was settled up to here
  std::thread flusher_;
  std::atomic<bool> flushing_ = false;  // the flusher's fdatasync is under way
  std::atomic<int> flushFailure_ = 0;   // errno of the first failed flush
};

}  // namespace kc
