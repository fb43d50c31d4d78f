#include "FileCipher.h"

#include <openssl/evp.h>

#include <QFile>
#include <memory>

#include "AppLog.h"

namespace kc::FileCipher {
namespace {

constexpr qint64 kPieceBytes = 64 * 1024;
constexpr int kBlockBytes = 16;

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// Streams `in` through the cipher into `out`; 0 or the failure's result.
int run(EVP_CIPHER_CTX* context, QFile& in, QFile& out) {
  QByteArray piece(kPieceBytes, Qt::Uninitialized);
  QByteArray produced(kPieceBytes + kBlockBytes, Qt::Uninitialized);
  auto* producedBytes = reinterpret_cast<unsigned char*>(produced.data());
  int producedLength = 0;
  for (;;) {
    const qint64 read = in.read(piece.data(), kPieceBytes);
    if (read < 0) {
      KC_LOG("", "Failed:QFile::read[%s]", qUtf8Printable(in.fileName()));
      return kFileFailure;
    }
    if (read == 0) break;
    if (EVP_CipherUpdate(context, producedBytes, &producedLength,
                         reinterpret_cast<const unsigned char*>(piece.constData()), int(read)) != 1) {
      KC_LOG("", "CCCryptorUpdate[err=%d]", kCipherFailure);
      return kCipherFailure;
    }
    if (out.write(produced.constData(), producedLength) != producedLength) {
      KC_LOG("", "Failed:QFile::write[%s]", qUtf8Printable(out.fileName()));
      return kFileFailure;
    }
  }
  if (EVP_CipherFinal_ex(context, producedBytes, &producedLength) != 1) {
    KC_LOG("", "CCCryptorFinal[err=%d]", kCipherFailure);
    return kCipherFailure;
  }
  if (out.write(produced.constData(), producedLength) != producedLength || !out.flush()) {
    KC_LOG("", "Failed:QFile::write[%s]", qUtf8Printable(out.fileName()));
    return kFileFailure;
  }
  return 0;
}

int cryptOpenFiles(Operation operation, const QByteArray& key, QFile& in, QFile& out) {
  if (key.size() != kKeyBytes) {
    KC_LOG("", "Failed:CCCryptorCreate[err=%d]", kCipherFailure);
    return kCipherFailure;
  }
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr,
                                    reinterpret_cast<const unsigned char*>(key.constData()), nullptr,
                                    operation == kEncrypt ? 1 : 0) != 1) {
    KC_LOG("", "Failed:CCCryptorCreate[err=%d]", kCipherFailure);
    return kCipherFailure;
  }
  return run(context.get(), in, out);
}

}  // namespace

std::optional<QByteArray> keyFromHexText(const QString& keyText) {
  if (keyText.size() < 2 * kKeyBytes) return std::nullopt;
  QByteArray key(kKeyBytes, '\0');
  for (int i = 0; i < kKeyBytes; ++i) {
    const int high = hexValue(keyText[2 * i]);
    const int low = hexValue(keyText[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = char(high << 4 | low);
  }
  return key;
}

int cryptFile(Operation operation, const QByteArray& key, const QString& inPath, const QString& outPath) {
  QFile out(outPath);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    KC_LOG("", "Failed:NSFileManager::createFileAtPath:contents:attributes");
    return kFileFailure;
  }
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QFile in(inPath);
  int result = kFileFailure;
  if (!in.open(QIODevice::ReadOnly))
    KC_LOG("", "Failed:NSFileHandle::fileHandleForReadingAtPath:");
  else
    result = cryptOpenFiles(operation, key, in, out);
  out.close();
  if (result != 0) out.remove();
  return result;
}

}  // namespace kc::FileCipher
