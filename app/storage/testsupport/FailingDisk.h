// Ways to make the disk refuse a test's writes: a limit on the size of any file the process
// writes (needs no privilege; writes past it fail with EFBIG), or a small tmpfs that fills up
// (writes fail with ENOSPC; needs the right to mount, which a CI machine may not give).
//
// Thread safety: made and destroyed on the test's thread; the limit holds for the whole process
// meanwhile, its other threads included.
#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace kc::testing {

// Files grow no further than `bytes` while this object lives (the signal such a write raises is
// ignored meanwhile, so the write fails instead).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &signal_);
    getrlimit(RLIMIT_FSIZE, &limit_);
    struct rlimit lowered = limit_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &limit_);
    sigaction(SIGXFSZ, &signal_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit limit_ {};
  struct sigaction signal_ {};
};

// A tmpfs of `bytes` mounted on the folder `at` (made when missing) while this object lives.
class SmallTmpfs {
 public:
  SmallTmpfs(std::filesystem::path at, unsigned long bytes) : at_(std::move(at)) {
    std::filesystem::create_directories(at_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
      failure_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
  ~SmallTmpfs() {
    if (!failure_) umount2(at_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  // Why it is not mounted, or nothing.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  std::filesystem::path at_;
  std::optional<std::string> failure_;
};

}  // namespace kc::testing
