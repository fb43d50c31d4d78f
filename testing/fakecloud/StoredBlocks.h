#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BlockPool.h"

namespace fakecloud {

// The bytes of one stored file kept in fixed-size blocks of the block pool: a write past the end
// adds blocks and never moves the bytes already there, so a large upload costs no copy as it
// grows. A file no longer than kSmallBytes is kept in a buffer of its own size instead, and moves
// to the pool once when it grows past that: a test that seeds hundreds of small files must not
// fault in a huge page for each. A gap that a write leaves before its offset reads as zeros. Not
// thread-safe: the account model's lock guards it.
class StoredBlocks {
 public:
  static constexpr std::size_t kBlockBytes = BlockPool::kBlockBytes;
  static constexpr std::size_t kSmallBytes = 64 * 1024;  // one engine block
  static_assert(kSmallBytes <= kBlockBytes, "a small file moves into the first block");

  StoredBlocks() = default;
  explicit StoredBlocks(std::string_view bytes) { Write(0, bytes); }

  uint64_t Size() const { return size_; }
  void Write(uint64_t offset, std::string_view data);
  // Up to size bytes from offset, none past min(end, Size()).
  std::string Read(uint64_t offset, uint64_t size, uint64_t end = UINT64_MAX) const;
  // The same bytes appended to out; returns how many.
  std::size_t AppendTo(std::vector<uint8_t>& out, uint64_t offset, uint64_t size,
                       uint64_t end = UINT64_MAX) const;
  std::string All() const { return Read(0, size_); }

 private:
  struct GiveBack {
    void operator()(char* block) const { BlockPool::Instance().Give(block); }
  };
  using Block = std::unique_ptr<char, GiveBack>;

  // How many bytes a read from offset gives: up to size, none past min(end, Size()).
  uint64_t Readable(uint64_t offset, uint64_t size, uint64_t end) const;
  void CopyOut(uint64_t offset, uint64_t count, char* to) const;

  std::string small_;  // the bytes while the file is small and blocks_ is empty
  std::vector<Block> blocks_;
  uint64_t size_ = 0;
};

}  // namespace fakecloud
