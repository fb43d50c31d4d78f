// The cipher of every file stored in the cloud: AES-128 in ECB mode with PKCS#7 padding and no
// initialisation vector, under the account's secret key. The key text holds hexadecimal digits,
// two per key byte; only the first 16 bytes are used. A ciphertext is the plaintext's length
// rounded up to the next multiple of 16 (an empty file gives one 16-byte block).
//
// Everything streams in 64 KiB pieces: no file is ever held whole, and the bytes produced do not
// depend on where the pieces end, so a file encrypted piece by piece is byte-identical to one
// encrypted in a single pass. cryptFile() is stateless and callable from any thread; a Stream or
// an EncryptedReader belongs to one thread at a time.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <memory>
#include <optional>

#include "LocalFile.h"

struct evp_cipher_ctx_st;

namespace kc::FileCipher {

enum Operation { kEncrypt = 0, kDecrypt = 1 };

constexpr int kKeyBytes = 16;
constexpr int kBlockBytes = 16;
constexpr qint64 kPieceBytes = 64 * 1024;
// The result of a file failure; a cipher failure gives another negative status.
constexpr int kFileFailure = -1;
constexpr int kCipherFailure = -4300;

constexpr quint64 encryptedSize(quint64 plainSize) { return (plainSize / kBlockBytes + 1) * kBlockBytes; }

// The 16 key bytes of the key text; nothing when the text has fewer than 32 hexadecimal digits
// or a character in them that is not one (a key is never completed with zeros).
std::optional<QByteArray> keyFromHexText(const QString& keyText);

// Encrypts or decrypts `in` into `outPath` (created, or emptied and rewritten, mode 0600):
// 0 on success, kFileFailure when a file cannot be opened, read or written (the input must be a
// regular file: a symbolic link, a FIFO or a device is refused at once), kCipherFailure when
// the cipher refuses (a wrong key or a ciphertext that is not whole blocks, found at its end).
// On failure the output file is removed, so no partial plaintext or ciphertext stays behind.
int cryptFile(Operation operation, const QByteArray& key, const LocalFile& in, const QString& outPath);

// One pass of the cipher over bytes that arrive in pieces of any size. Encryption holds back only
// a partial block; decryption also holds back the last whole block until finish(), which checks
// and strips its padding. Failures are logged.
class Stream {
 public:
  // A key that is not 16 bytes makes every call fail.
  Stream(Operation operation, const QByteArray& key);
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Replaces `output` with what `input` gives out (possibly nothing): 0 or kCipherFailure.
  int update(QByteArrayView input, QByteArray& output);
  // Ends the pass, replacing `output` with the last bytes: 0, or kCipherFailure for a wrong key
  // or a ciphertext that does not end on a whole, well-padded block.
  int finish(QByteArray& output);
  // The same two, writing into `output`, which has room for input.size() + kBlockBytes bytes
  // (kBlockBytes for finish); `length` becomes the number of bytes written.
  int update(QByteArrayView input, char* output, qint64& length);
  int finish(char* output, qint64& length);

 private:
  struct ContextFree {
    void operator()(evp_cipher_ctx_st* context) const;
  };
  std::unique_ptr<evp_cipher_ctx_st, ContextFree> context_;
};

// Reads a plaintext file as its ciphertext, piece by piece, as if it had first been encrypted
// whole: every piece is kPieceBytes long but the last, which may be empty. The file must keep the
// size it had when opened; a file that grows or shrinks meanwhile fails as a file failure rather
// than give a ciphertext of another size than size() announced.
class EncryptedReader {
 public:
  EncryptedReader(const QByteArray& key, LocalFile file);

  // False (logged) when the file cannot be opened or is not a regular file (a symbolic link is not
  // followed; a FIFO or a device is refused without waiting for a writer).
  bool open();
  // The ciphertext's size, from the file's size at open().
  quint64 size() const { return size_; }
  // The next piece, empty after the last: 0, kFileFailure or kCipherFailure.
  int read(QByteArray& piece);

 private:
  Stream stream_;
  LocalFile source_;
  QFile file_;
  quint64 size_ = 0;
  quint64 produced_ = 0;
  bool finished_ = false;
  QByteArray plain_;
  QByteArray pending_;  // ciphertext produced and not yet handed out
  QByteArray output_;
};

}  // namespace kc::FileCipher
