/*
 * Hands out zeroed fixed-size blocks from a mutex-guarded free list and falls back to the system
 * allocator when the list is empty. A block given back joins the end of the list and is the first
 * to be taken again.
 */
#include "BlockPool.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace fakecloud {

BlockPool& BlockPool::Instance() {
  static BlockPool pool;
  return pool;
}

BlockPool::~BlockPool() {
  for (char* block : free_) std::free(block);
}

char* BlockPool::Allocate() {
  char* block = static_cast<char*>(std::aligned_alloc(kBlockBytes, kBlockBytes));
  if (!block) throw std::bad_alloc();
  madvise(block, kBlockBytes, MADV_HUGEPAGE);  // a hint: one fault per block where huge pages are on
  return block;
}

bool BlockPool::Reserve(std::size_t bytes, const std::function<bool()>& stop) {
  // Rounds up to whole blocks: 3 MiB reserves two blocks of 2 MiB, and 0 bytes reserves none.
  for (std::size_t reserved = 0; reserved < bytes; reserved += kBlockBytes) {
    if (stop()) return false;
    char* block = Allocate();
    std::memset(block, 0, kBlockBytes);
    Give(block);
  }
  return true;
}

char* BlockPool::Take() {
  char* block = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      block = free_.back();
      free_.pop_back();
    }
  }
  // Allocating and clearing happen outside the lock, so that other threads need not wait for a 2
  // MiB memset.
  if (!block) block = Allocate();
  std::memset(block, 0, kBlockBytes);
  return block;
}

void BlockPool::Give(char* block) {
  std::lock_guard lock(mutex_);
  free_.push_back(block);
}

}  // namespace fakecloud
