/*
 * A single mutex guards both the held list and its byte total, so a batch leaves whole and each
 * download goes to just one caller.
 */
#include "SyncStagedDownloads.h"

namespace kc {

std::vector<SyncStagedDownloads::Download> SyncStagedDownloads::add(Download download) {
  std::lock_guard lock(mutex_);
  heldBytes_ += download.entry.size;
  held_.push_back(std::move(download));
  // The new download is already counted: the 64th file makes the batch due, itself included.
  if (held_.size() < kBatchFiles && heldBytes_ < kBatchBytes) return {};
  heldBytes_ = 0;
  return std::exchange(held_, {});
}

std::vector<SyncStagedDownloads::Download> SyncStagedDownloads::takeAll() {
  std::lock_guard lock(mutex_);
  heldBytes_ = 0;
  return std::exchange(held_, {});
}

}  // namespace kc
