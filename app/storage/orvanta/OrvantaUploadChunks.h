// The chunks of an upload, each read from the local file and encrypted on a thread of its own
// while the chunks before it are being written: the writes overlap the preparation of the next
// chunks, so the encryption costs the upload no time of its own. Up to kAhead chunks are prepared
// ahead, so that a preparing thread kept waiting for a processor now and then does not hold up
// the writes. The encryption runs in the file's order; each write signs its own chunk (see
// OrvantaUploadWrites), several at once.
//
// Thread safety: next() is called from one thread at a time. The reader belongs to the
// preparing thread until the object is destroyed; destruction waits for the preparations queued.
#pragma once

#include <QByteArray>
#include <QString>
#include <deque>
#include <future>

#include "FileCipher.h"
#include "SerialQueue.h"

namespace kc {

class OrvantaUploadChunks {
 public:
  static constexpr int kAhead = 3;

  struct Chunk {
    int result = 0;   // the reader's: 0, FileCipher::kFileFailure or kCipherFailure
    QByteArray data;  // empty after the last chunk
    quint64 position = 0;
    QString fields;  // the write's own fields as signed
  };

  // Starts preparing the first chunks of the entry `file`'s upload.
  OrvantaUploadChunks(FileCipher::EncryptedReader& reader, quint64 file);

  // The next chunk, once prepared; the ones after it are prepared meanwhile. After a failure or
  // the last chunk nothing more is read, and next() must not be called again.
  Chunk next();

 private:
  void prepareNext();

  FileCipher::EncryptedReader& reader_;
  const quint64 file_;
  std::deque<std::future<Chunk>> ahead_;
  // The preparing thread's own: where the next chunk starts, and whether the reading has ended.
  quint64 position_ = 0;
  bool ended_ = false;
  SerialQueue preparing_{QStringLiteral("upload chunks")};  // last: joined first
};

}  // namespace kc
