#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fakecloud {

// The bytes of one stored file kept in fixed-size blocks: a write past the end adds blocks and
// never moves the bytes already there, so a large upload costs no copy as it grows. A gap that a
// write leaves before its offset reads as zeros. Not thread-safe: the account model's lock
// guards it.
class StoredBlocks {
 public:
  static constexpr std::size_t kBlockBytes = 1 << 20;

  StoredBlocks() = default;
  explicit StoredBlocks(std::string_view bytes) { Write(0, bytes); }

  uint64_t Size() const { return size_; }
  void Write(uint64_t offset, std::string_view data);
  // Up to size bytes from offset, none past min(end, Size()).
  std::string Read(uint64_t offset, uint64_t size, uint64_t end = UINT64_MAX) const;
  std::string All() const { return Read(0, size_); }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  uint64_t size_ = 0;
};

}  // namespace fakecloud
