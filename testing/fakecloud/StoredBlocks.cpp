/*
 * Keeps a file's bytes in one string while it is small and in pool blocks afterwards. Write
 * chooses the form and makes the one-way move, and CopyOut reads from whichever form is in use.
 * Both readers first clip their range with Readable.
 */
#include "StoredBlocks.h"

#include <algorithm>
#include <cstring>

namespace fakecloud {

void StoredBlocks::Write(uint64_t offset, std::string_view data) {
  const uint64_t end = offset + data.size();
  if (blocks_.empty() && end <= kSmallBytes) {
    if (small_.size() < end) small_.resize(end, '\0');
    small_.replace(offset, data.size(), data);
    size_ = small_.size();
    return;
  }
  while (blocks_.size() * kBlockBytes < end) blocks_.emplace_back(BlockPool::Instance().Take());
  // The old bytes must reach the first block before the new data is copied, or they would
  // overwrite it where the two overlap.
  if (!small_.empty()) {
    std::memcpy(blocks_.front().get(), small_.data(), small_.size());
    std::string().swap(small_);
  }
  for (uint64_t at = offset; at < end;) {
    const uint64_t within = at % kBlockBytes;
    // Cuts the copy at block borders: 300 bytes starting 100 before a border go as 100 and then
    // 200.
    const uint64_t count = std::min<uint64_t>(kBlockBytes - within, end - at);
    std::memcpy(blocks_[at / kBlockBytes].get() + within, data.data() + (at - offset), count);
    at += count;
  }
  size_ = std::max(size_, end);
}

uint64_t StoredBlocks::Readable(uint64_t offset, uint64_t size, uint64_t end) const {
  const uint64_t limit = std::min(end, size_);
  // The comparison comes first because limit - offset would wrap around for an offset past the
  // end.
  return offset >= limit ? 0 : std::min(size, limit - offset);
}

// Does no range check; the caller must have clipped count with Readable.
void StoredBlocks::CopyOut(uint64_t offset, uint64_t count, char* to) const {
  if (blocks_.empty()) {
    if (count > 0) std::memcpy(to, small_.data() + offset, count);
    return;
  }
  for (uint64_t done = 0; done < count;) {
    const uint64_t at = offset + done;
    const uint64_t within = at % kBlockBytes;
    const uint64_t piece = std::min<uint64_t>(kBlockBytes - within, count - done);
    std::memcpy(to + done, blocks_[at / kBlockBytes].get() + within, piece);
    done += piece;
  }
}

std::string StoredBlocks::Read(uint64_t offset, uint64_t size, uint64_t end) const {
  std::string out(Readable(offset, size, end), '\0');
  CopyOut(offset, out.size(), out.data());
  return out;
}

std::size_t StoredBlocks::AppendTo(std::vector<uint8_t>& out, uint64_t offset, uint64_t size,
                                   uint64_t end) const {
  const uint64_t count = Readable(offset, size, end);
  const std::size_t start = out.size();
  out.resize(start + count);
  CopyOut(offset, count, reinterpret_cast<char*>(out.data() + start));
  return count;
}

}  // namespace fakecloud
