#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace fakecloud {

// The memory of stored files' blocks, kept for reuse: a block a dropped file gives back goes to
// the next file that grows, and a reserve can be touched before any request comes, so that a
// large upload does not fault fresh pages in while it is being timed (on a fresh virtual machine
// each first touch of a page costs microseconds). Blocks go back to the system only when the
// process ends. Thread-safe.
class BlockPool {
 public:
  static constexpr std::size_t kBlockBytes = 2 << 20;

  static BlockPool& Instance();
  ~BlockPool();

  // Allocates and touches enough blocks for `bytes` of stored files now; asks `stop` before each
  // block and returns false, keeping what it reserved, when that says so.
  bool Reserve(
      std::size_t bytes, const std::function<bool()>& stop = [] { return false; });
  // A block of kBlockBytes zeros, aligned to its size.
  char* Take();
  void Give(char* block);

 private:
  static char* Allocate();

  std::mutex mutex_;
  std::vector<char*> free_;
};

}  // namespace fakecloud
