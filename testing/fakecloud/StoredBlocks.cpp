#include "StoredBlocks.h"

#include <algorithm>
#include <cstring>

namespace fakecloud {

void StoredBlocks::Write(uint64_t offset, std::string_view data) {
  const uint64_t end = offset + data.size();
  while (blocks_.size() * kBlockBytes < end) blocks_.push_back(std::make_unique<char[]>(kBlockBytes));
  for (uint64_t at = offset; at < end;) {
    const uint64_t within = at % kBlockBytes;
    const uint64_t count = std::min<uint64_t>(kBlockBytes - within, end - at);
    std::memcpy(blocks_[at / kBlockBytes].get() + within, data.data() + (at - offset), count);
    at += count;
  }
  size_ = std::max(size_, end);
}

std::string StoredBlocks::Read(uint64_t offset, uint64_t size, uint64_t end) const {
  const uint64_t limit = std::min(end, size_);
  if (offset >= limit) return {};
  std::string out(std::min(size, limit - offset), '\0');
  for (uint64_t done = 0; done < out.size();) {
    const uint64_t at = offset + done;
    const uint64_t within = at % kBlockBytes;
    const uint64_t count = std::min<uint64_t>(kBlockBytes - within, out.size() - done);
    std::memcpy(out.data() + done, blocks_[at / kBlockBytes].get() + within, count);
    done += count;
  }
  return out;
}

}  // namespace fakecloud
