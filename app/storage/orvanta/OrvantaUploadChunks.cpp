#include "OrvantaUploadChunks.h"

#include <memory>

namespace kc {

OrvantaUploadChunks::OrvantaUploadChunks(FileCipher::EncryptedReader& reader, quint64 file)
    : reader_(reader), file_(file) {
  prepareAt(0);
}

OrvantaUploadChunks::Chunk OrvantaUploadChunks::next() {
  Chunk chunk = ahead_.get();
  if (chunk.result == 0 && !chunk.data.isEmpty()) prepareAt(chunk.position + quint64(chunk.data.size()));
  return chunk;
}

void OrvantaUploadChunks::prepareAt(quint64 position) {
  auto prepared = std::make_shared<std::promise<Chunk>>();
  ahead_ = prepared->get_future();
  preparing_.async([this, prepared, position] {
    Chunk chunk;
    chunk.position = position;
    chunk.result = reader_.read(chunk.data);
    if (chunk.result == 0 && !chunk.data.isEmpty()) {
      chunk.fields = QString::number(file_) + QString::number(position) + QString::number(chunk.data.size());
      chunk.signature = OrvantaCall::signAhead(chunk.fields, chunk.data);
    }
    prepared->set_value(std::move(chunk));
  });
}

}  // namespace kc
