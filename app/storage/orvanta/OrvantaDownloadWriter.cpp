/*
 * Moves downloaded chunks through a fixed pool of records shared by two threads. The reading
 * thread takes a free record, fills it and queues it; the writing thread decrypts queued records
 * in order into the batch and returns them to the pool. One mutex and one condition variable guard
 * the queues and flags, while the batch, cipher and file are used with the mutex released.
 * finish() has to follow the last write(), since it is what flushes the final batch.
 */
#include "OrvantaDownloadWriter.h"

#include <cerrno>
#include <cstring>

#include "AppLog.h"

namespace kc {

// The file has to be open already, because the write-behind takes its handle here.
OrvantaDownloadWriter::OrvantaDownloadWriter(FileCipher::Stream& decryption, QFile& out)
    : decryption_(decryption),
      out_(out),
      writeBehind_(out.handle()),
      batch_(kBatchBytes + FileCipher::kBlockBytes, Qt::Uninitialized) {
  for (int i = 0; i < kRecords; ++i) {
    records_.push_back(std::make_unique<Record>());
    free_.push_back(records_.back().get());
  }
  thread_ = std::thread([this] { run(); });
}

// A chunk being decrypted is completed before the thread sees the flag; queued ones are dropped.
OrvantaDownloadWriter::~OrvantaDownloadWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

OrvantaDownloadWriter::Record* OrvantaDownloadWriter::record() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !free_.empty() || failure_ != 0; });
  // Failure is tested before the pool, so free records do not keep a failed download reading.
  if (failure_ != 0) return nullptr;
  Record* record = free_.back();
  free_.pop_back();
  return record;
}

void OrvantaDownloadWriter::write(Record* record) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    written_.push_back(record);
    wake = written_.size() >= kWakeAfter;
  }
  // The writing thread sleeps only with nothing handed over, and record() can run out only with
  // many handed over: waking it for a few chunks at a time spares the reading thread a wake-up
  // per chunk.
  if (wake) changed_.notify_all();
}

int OrvantaDownloadWriter::finish() {
  std::unique_lock lock(mutex_);
  finishing_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return finished_; });
  return failure_;
}

void OrvantaDownloadWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !written_.empty() || finishing_; });
    if (stopping_) return;
    if (!written_.empty()) {
      Record* record = written_.front();
      written_.pop_front();
      // After a failure the remaining records are still returned to the pool, undecrypted, so the
      // queue drains and finish() can complete.
      if (failure_ == 0) {
        lock.unlock();
        const int result = decrypt(*record);
        lock.lock();
        if (result != 0) failure_ = result;
      }
      free_.push_back(record);
      changed_.notify_all();
      continue;
    }
    // Finishing, with every chunk handed over decrypted.
    if (failure_ == 0) {
      lock.unlock();
      // The cipher's last block needs room too, so a batch too full for it is written out first.
      int result = batchLength_ + FileCipher::kBlockBytes > batch_.size() ? writeBatch() : 0;
      qint64 length = 0;
      if (result == 0) result = decryption_.finish(batch_.data() + batchLength_, length);
      batchLength_ += length;
      if (result == 0) result = writeBatch();
      if (result == 0 && !out_.flush()) {
        KC_LOG("", "Failed:NSFileHandle::writeData:");
        result = FileCipher::kFileFailure;
      }
      if (result == 0 && !writeBehind_.finish()) {
        KC_LOG("", "Failed:fdatasync[%s]", std::strerror(errno));
        result = FileCipher::kFileFailure;
      }
      lock.lock();
      if (result != 0) failure_ = result;
    }
    finished_ = true;
    changed_.notify_all();
    // The thread parks here until the destructor sets stopping_.
    changed_.wait(lock, [this] { return stopping_; });
    return;
  }
}

int OrvantaDownloadWriter::decrypt(const Record& record) {
  const qint64 size = qint64(record.data_size);
  // With chunks of 65536 bytes, sixteen fill the 1 MiB batch and the seventeenth writes it out
  // first; the extra block leaves room for bytes the cipher held back.
  if (batchLength_ + size + FileCipher::kBlockBytes > batch_.size()) {
    if (const int result = writeBatch(); result != 0) return result;
  }
  qint64 length = 0;
  const int result = decryption_.update(QByteArrayView(reinterpret_cast<const char*>(record.data), size),
                                        batch_.data() + batchLength_, length);
  batchLength_ += length;
  return result;
}

int OrvantaDownloadWriter::writeBatch() {
  if (batchLength_ == 0) return 0;
  // The flush empties QFile's own buffer, so the write-behind is told only of bytes the system
  // already has.
  if (out_.write(batch_.constData(), batchLength_) != batchLength_ || !out_.flush()) {
    KC_LOG("", "Failed:NSFileHandle::writeData:");
    return FileCipher::kFileFailure;
  }
  fileLength_ += batchLength_;
  batchLength_ = 0;
  if (!writeBehind_.written(fileLength_)) {
    KC_LOG("", "Failed:sync_file_range[%s]", std::strerror(errno));
    return FileCipher::kFileFailure;
  }
  return 0;
}

}  // namespace kc
