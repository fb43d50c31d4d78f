// The local side of a download: each chunk the engine hands over is decrypted and written into
// the local file on a thread of its own while the next chunk is being read, so the engine's read
// of one chunk overlaps the decryption and the write of the one before it. The ciphertext is
// decrypted straight out of the read's record into a batch of up to kBatchBytes of plaintext,
// which goes to the file in one write.
//
// Memory stays bounded whatever the file's size: kRecords read records and one batch, and the
// file's pages in the page cache, which a write-behind keeps to a window behind the last batch.
// A range the disk fails to write back fails the writing (kFileFailure).
//
// Thread safety: one thread at a time calls record(), write() and finish(); the decryption and
// the file belong to the writing thread from the construction until finish() returns or the
// object is destroyed. Destruction drops what is still waiting and joins the thread.
#pragma once

#include <QByteArray>
#include <QFile>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FileCipher.h"
#include "VentrixAPI.h"
#include "WriteBehind.h"

namespace kc {

class OrvantaDownloadWriter {
 public:
  using Record = API_PKT_FILRED_RES_DATA;
  static constexpr int kRecords = 16;
  static constexpr qint64 kBatchBytes = 1024 * 1024;
  // Chunks handed over before a sleeping writing thread is woken.
  static constexpr std::size_t kWakeAfter = 4;
  static_assert(kWakeAfter <= kRecords);

  OrvantaDownloadWriter(FileCipher::Stream& decryption, QFile& out);
  ~OrvantaDownloadWriter();
  OrvantaDownloadWriter(const OrvantaDownloadWriter&) = delete;
  OrvantaDownloadWriter& operator=(const OrvantaDownloadWriter&) = delete;

  // A record to read the next chunk into, waiting while every record is with the writing thread;
  // null once the writing has failed.
  Record* record();
  // Hands over the record record() gave, its data_size bytes of ciphertext to be decrypted and
  // written.
  void write(Record* record);
  // Waits for the chunks handed over, decrypts the last block and writes and flushes what is
  // left: 0, FileCipher::kFileFailure or FileCipher::kCipherFailure (the first failure).
  int finish();
  // The first failure of the writing so far, or 0.
  int failure() const { return failure_; }

 private:
  void run();
  // Decrypts one chunk into the batch, writing the batch out first when the chunk may not fit.
  int decrypt(const Record& record);
  int writeBatch();

  FileCipher::Stream& decryption_;
  QFile& out_;
  WriteBehind writeBehind_;
  qint64 fileLength_ = 0;  // bytes written into the file
  std::vector<std::unique_ptr<Record>> records_;
  QByteArray batch_;
  qint64 batchLength_ = 0;
  std::atomic<int> failure_{0};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Record*> free_;    // guarded by mutex_
  std::deque<Record*> written_;  // guarded by mutex_: handed over, not yet decrypted
  bool finishing_ = false;       // guarded by mutex_
  bool stopping_ = false;        // guarded by mutex_
  bool finished_ = false;        // guarded by mutex_
  std::thread thread_;           // last: started once everything above is set
};

}  // namespace kc
