// The writes of an upload's chunks, several under way at once: while the engine checks and
// queues one chunk, the next ones are already on their way to it, so an upload does not wait a
// whole round trip to the engine for each chunk. At most kInFlight writes are started and not yet
// ended; each runs on one of the writer threads (kInFlight of them unless fewer are asked for, in
// which case the chunks beyond them wait for a writer). The chunks are handed to the writers in
// the file's order and each write names its offset, so one overtaking another lands in place.
//
// After a write fails no further write starts: start() refuses, the chunks handed over and not
// yet begun are dropped, and finish() returns the first failure once the writes under way ended.
// The upload then never closes its file as complete.
//
// Thread safety: start(), takeWritten() and finish() are called from one thread (the upload's);
// the write function runs on the writer threads, several at once. Destruction waits for the
// writes under way.
#pragma once

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Error.h"
#include "OrvantaUploadChunks.h"

namespace kc {

class OrvantaUploadWrites {
 public:
  static constexpr int kInFlight = 3;

  // Writes one chunk and returns its failure, nothing on success.
  using Write = std::function<std::optional<Error>(const OrvantaUploadChunks::Chunk&)>;

  explicit OrvantaUploadWrites(Write write, int writers = kInFlight);
  ~OrvantaUploadWrites();
  OrvantaUploadWrites(const OrvantaUploadWrites&) = delete;
  OrvantaUploadWrites& operator=(const OrvantaUploadWrites&) = delete;

  // Waits until fewer than kInFlight writes are under way, then hands the chunk to a writer.
  // False, and the chunk dropped, once a write has failed.
  bool start(OrvantaUploadChunks::Chunk chunk);
  // The sizes of the writes that succeeded since the last call, in the order they ended.
  std::vector<quint64> takeWritten();
  // Waits for every write handed over; the first failure, nothing when all succeeded.
  std::optional<Error> finish();

 private:
  void runWriter();

  const Write write_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<OrvantaUploadChunks::Chunk> waiting_;  // handed over, no writer took it yet
  int underWay_ = 0;                                // handed over and not ended
  std::optional<Error> failure_;
  std::vector<quint64> written_;
  bool stopping_ = false;
  std::vector<std::thread> writers_;  // last: started once the rest is in place
};

}  // namespace kc
