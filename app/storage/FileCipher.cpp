/*
 * Runs AES-128 over files in pieces, in two ways that share the Stream class. cryptFile() pushes a
 * whole file through a Stream into an output file, while EncryptedReader lets a caller pull the
 * ciphertext of a file without writing it anywhere. A Stream takes any number of update() calls
 * and then one finish(), which deals with the padding. Failures travel up as negative results,
 * with 0 for success.
 */
#include "FileCipher.h"

#include <openssl/evp.h>

#include "AppLog.h"

namespace kc::FileCipher {
namespace {

// Compares the full 16-bit unit, so digits of other scripts give -1 like any other character.
int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// Opens the file to read only when it is a regular file: a symbolic link is not followed, and a
// FIFO or a device neither blocks the open nor is read.
bool openRegularFile(QFile& file, const LocalFile& in) {
  FileDescriptor fd = in.openToRead();
  if (!fd || !file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return false;
  fd.release();
  return true;
}

// Streams `in` through the cipher into `out`; 0 or the failure's result.
int run(Stream& stream, QFile& in, QFile& out) {
  QByteArray piece(kPieceBytes, Qt::Uninitialized);
  QByteArray produced;
  for (;;) {
    const qint64 read = in.read(piece.data(), kPieceBytes);
    if (read < 0) {
      KC_LOG("", "Failed:QFile::read[%s]", qUtf8Printable(in.fileName()));
      return kFileFailure;
    }
    // A read of 0 bytes is the end of the file; finish() then gives the last block, which still
    // has to be written before the loop ends.
    const int result = read == 0 ? stream.finish(produced)
                                 : stream.update(QByteArrayView(piece.constData(), read), produced);
    if (result != 0) return result;
    if (out.write(produced) != produced.size()) {
      KC_LOG("", "Failed:QFile::write[%s]", qUtf8Printable(out.fileName()));
      return kFileFailure;
    }
    if (read == 0) break;
  }
  // QFile buffers its writes, so a full disk may show only here.
  if (!out.flush()) {
    KC_LOG("", "Failed:QFile::write[%s]", qUtf8Printable(out.fileName()));
    return kFileFailure;
  }
  return 0;
}

}  // namespace

void Stream::ContextFree::operator()(evp_cipher_ctx_st* context) const { EVP_CIPHER_CTX_free(context); }

Stream::Stream(Operation operation, const QByteArray& key) {
  if (key.size() != kKeyBytes) {
    KC_LOG("", "Failed:CCCryptorCreate[err=%d]", kCipherFailure);
    return;
  }
  context_.reset(EVP_CIPHER_CTX_new());
  if (context_ && EVP_CipherInit_ex(context_.get(), EVP_aes_128_ecb(), nullptr,
                                    reinterpret_cast<const unsigned char*>(key.constData()), nullptr,
                                    operation == kEncrypt ? 1 : 0) == 1)
    return;
  KC_LOG("", "Failed:CCCryptorCreate[err=%d]", kCipherFailure);
  // A null context is the mark of a failed set-up, which update() and finish() test before each
  // use.
  context_.reset();
}

Stream::~Stream() = default;

int Stream::update(QByteArrayView input, QByteArray& output) {
  // Bytes held back from earlier calls can come out with this input, so up to one block more than
  // its size is needed.
  output.resize(input.size() + kBlockBytes);
  qint64 length = 0;
  const int result = update(input, output.data(), length);
  output.resize(length);
  return result;
}

int Stream::finish(QByteArray& output) {
  output.resize(kBlockBytes);
  qint64 length = 0;
  const int result = finish(output.data(), length);
  output.resize(length);
  return result;
}

int Stream::update(QByteArrayView input, char* output, qint64& length) {
  int produced = 0;
  length = 0;
  if (!context_ ||
      EVP_CipherUpdate(context_.get(), reinterpret_cast<unsigned char*>(output), &produced,
                       reinterpret_cast<const unsigned char*>(input.data()), int(input.size())) != 1) {
    KC_LOG("", "CCCryptorUpdate[err=%d]", kCipherFailure);
    return kCipherFailure;
  }
  length = produced;
  return 0;
}

int Stream::finish(char* output, qint64& length) {
  int produced = 0;
  length = 0;
  if (!context_ ||
      EVP_CipherFinal_ex(context_.get(), reinterpret_cast<unsigned char*>(output), &produced) != 1) {
    KC_LOG("", "CCCryptorFinal[err=%d]", kCipherFailure);
    return kCipherFailure;
  }
  length = produced;
  return 0;
}

// The members are declared in this order, so source_ already holds the moved file when file_ takes
// its path.
EncryptedReader::EncryptedReader(const QByteArray& key, LocalFile file)
    : stream_(kEncrypt, key), source_(std::move(file)), file_(source_.path()) {}

bool EncryptedReader::open() {
  if (!openRegularFile(file_, source_)) {
    KC_LOG("", "Failed:NSFileHandle::fileHandleForReadingAtPath:");
    return false;
  }
  // Fixed here for the whole pass: 100000 plain bytes announce 100016.
  size_ = encryptedSize(quint64(file_.size()));
  plain_.resize(kPieceBytes);
  return true;
}

int EncryptedReader::read(QByteArray& piece) {
  // Gathers until a full piece is ready or the file ends. A file of exactly 65536 bytes gives one
  // full piece, then a last piece of 16 padding bytes, then empty ones.
  while (pending_.size() < kPieceBytes && !finished_) {
    const qint64 read = file_.read(plain_.data(), kPieceBytes);
    if (read < 0) {
      KC_LOG("", "Failed:QFile::read[%s]", qUtf8Printable(file_.fileName()));
      return kFileFailure;
    }
    finished_ = read == 0;
    const int result = finished_ ? stream_.finish(output_)
                                 : stream_.update(QByteArrayView(plain_.constData(), read), output_);
    if (result != 0) return result;
    produced_ += quint64(output_.size());
    // Growth shows as soon as too much was produced, shrinking only at the end, when the total
    // falls short.
    if (produced_ > size_ || (finished_ && produced_ != size_)) {
      KC_LOG("", "Failed:QFile::read[%s] the file changed size while it was read",
             qUtf8Printable(file_.fileName()));
      return kFileFailure;
    }
    if (pending_.isEmpty())
      pending_.swap(output_);
    else
      pending_.append(output_);
  }
  if (pending_.size() <= kPieceBytes) {
    piece.swap(pending_);
    // After the swap this buffer holds the caller's old bytes, which must not be handed out as
    // ciphertext.
    pending_.resize(0);
  } else {
    // Short reads can overshoot: two of 40000 bytes leave 80000 pending, of which 65536 go out and
    // 14464 stay.
    piece = pending_.left(kPieceBytes);
    pending_.remove(0, kPieceBytes);
  }
  return 0;
}

std::optional<QByteArray> keyFromHexText(const QString& keyText) {
  if (keyText.size() < 2 * kKeyBytes) return std::nullopt;
  QByteArray key(kKeyBytes, '\0');
  for (int i = 0; i < kKeyBytes; ++i) {
    const int high = hexValue(keyText[2 * i]);
    const int low = hexValue(keyText[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit is the high half: "4f" gives 4 * 16 + 15 = 0x4F.
    key[i] = char(high << 4 | low);
  }
  return key;
}

int cryptFile(Operation operation, const QByteArray& key, const LocalFile& in, const QString& outPath) {
  // The output is emptied before the input is opened, so the two must be different files.
  QFile out(outPath);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    KC_LOG("", "Failed:NSFileManager::createFileAtPath:contents:attributes");
    return kFileFailure;
  }
  // Narrowed before the first byte is written, so the content never sits under wider permissions.
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QFile input(in.path());
  int result = kFileFailure;
  if (!openRegularFile(input, in)) {
    KC_LOG("", "Failed:NSFileHandle::fileHandleForReadingAtPath:");
  } else {
    Stream stream(operation, key);
    result = run(stream, input, out);
  }
  out.close();
  if (result != 0) out.remove();
  return result;
}

}  // namespace kc::FileCipher
