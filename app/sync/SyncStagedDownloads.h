// The downloads of a sync run that are written in full and wait to be put in place. A download is
// put in place only once the disk has taken it, and a file flushed on its own costs a commit of
// the file system (and a flush of the disk's cache) every time: with many small files that is
// most of the run. So the run holds its finished downloads here and flushes them a batch at a
// time, just before their renames, while the next downloads come down (SyncManager's landing
// queue). A batch is due once it holds kBatchFiles files or kBatchBytes bytes (a large file lands
// at once, its write-behind having written most of it already); what is held when the run's
// transfers have ended is landed then.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "Storage.h"
#include "SyncEntry.h"
#include "SyncHooks.h"
#include "SyncLocalFiles.h"
#include "SyncScan.h"
#include "TransferFiles.h"

namespace kc {

class SyncStagedDownloads {
 public:
  static constexpr std::size_t kBatchFiles = 64;
  static constexpr quint64 kBatchBytes = 64 * 1024 * 1024;

  // A download written to its staged file beside its target, not yet flushed or in place.
  struct Download {
    SyncRoot root;
    SyncEntry entry;
    QString localPath;  // where it goes, as the user knows it
    bool trashLocalFirst = false;
    SyncHooks hooks;
    std::shared_ptr<Storage> storage;  // still registered as a transfer of the run
    SyncLocalFolder folder;            // the open folder the staged file and the target are in
    std::unique_ptr<TransferFiles::TemporaryFile> staged;
  };

  // Holds `download`; the downloads held, this one included, when a batch is due, else none.
  std::vector<Download> add(Download download);
  // Every download held.
  std::vector<Download> takeAll();

 private:
  std::mutex mutex_;
  std::vector<Download> held_;  // guarded by mutex_
  quint64 heldBytes_ = 0;       // guarded by mutex_
};

}  // namespace kc
