// The chunks of an upload, each read from the local file, encrypted and signed on a thread of
// its own while the chunk before it is being written: the engine's write of one chunk overlaps
// the preparation of the next, so the encryption and the signature's pass over the data cost
// the upload no time of their own.
//
// Thread safety: next() is called from one thread at a time. The reader belongs to the
// preparing thread until the object is destroyed; destruction waits for a preparation under way.
#pragma once

#include <QByteArray>
#include <QString>
#include <future>

#include "FileCipher.h"
#include "OrvantaCall.h"
#include "SerialQueue.h"

namespace kc {

class OrvantaUploadChunks {
 public:
  struct Chunk {
    int result = 0;   // the reader's: 0, FileCipher::kFileFailure or kCipherFailure
    QByteArray data;  // empty after the last chunk
    quint64 position = 0;
    QString fields;  // the write's own fields as signed
    OrvantaCall::Signature signature;
  };

  // Starts preparing the first chunk of the entry `file`'s upload.
  OrvantaUploadChunks(FileCipher::EncryptedReader& reader, quint64 file);

  // The next chunk, once prepared; the one after it is prepared meanwhile. After a failure or the
  // last chunk nothing more is prepared, and next() must not be called again.
  Chunk next();

 private:
  void prepareAt(quint64 position);

  FileCipher::EncryptedReader& reader_;
  const quint64 file_;
  std::future<Chunk> ahead_;
  SerialQueue preparing_{QStringLiteral("upload chunks")};  // last: joined first
};

}  // namespace kc
