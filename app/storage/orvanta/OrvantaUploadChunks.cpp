/*
 * Keeps a queue of futures for encrypted chunks in file order. The constructor queues kAhead
 * preparations, and next() takes the front one and queues another as long as data keeps coming.
 */
#include "OrvantaUploadChunks.h"

#include <memory>

namespace kc {

OrvantaUploadChunks::OrvantaUploadChunks(FileCipher::EncryptedReader& reader, quint64 file)
    : reader_(reader), file_(file) {
  for (int i = 0; i < kAhead; ++i) prepareNext();
}

OrvantaUploadChunks::Chunk OrvantaUploadChunks::next() {
  Chunk chunk = ahead_.front().get();
  ahead_.pop_front();
  if (chunk.result == 0 && !chunk.data.isEmpty()) prepareNext();
  return chunk;
}

void OrvantaUploadChunks::prepareNext() {
  auto prepared = std::make_shared<std::promise<Chunk>>();
  ahead_.push_back(prepared->get_future());
  preparing_.async([this, prepared] {
    Chunk chunk;
    chunk.position = position_;
    if (!ended_) chunk.result = reader_.read(chunk.data);
    // An empty read counts as the end, so tasks already queued behind it deliver empty chunks
    // without reading again.
    ended_ = ended_ || chunk.result != 0 || chunk.data.isEmpty();
    if (!ended_) {
      position_ += quint64(chunk.data.size());
      chunk.fields =
          QString::number(file_) + QString::number(chunk.position) + QString::number(chunk.data.size());
    }
    prepared->set_value(std::move(chunk));
  });
}

}  // namespace kc
