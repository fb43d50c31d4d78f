/*
 * Encrypts and decrypts whole byte arrays in memory with OpenSSL's AES-256. Both public functions
 * go through runCipher, which differs only in the direction flag and logs a failure before it
 * returns nothing.
 */
#include "DataAES.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <limits>
#include <memory>

#include "AppLog.h"

namespace kc {
namespace {

constexpr int kKeyBytes = 32;
constexpr int kBlockBytes = 16;

std::array<unsigned char, kKeyBytes> keyBytes(const QString& key) {
  std::array<unsigned char, kKeyBytes> bytes{};
  const QByteArray utf8 = key.toUtf8();
  // The cut is made in bytes, so it can fall inside a multi-byte character.
  std::copy_n(utf8.constData(), std::min<qsizetype>(utf8.size(), kKeyBytes), bytes.begin());
  return bytes;
}

std::optional<QByteArray> runCipher(const QByteArray& data, const QString& key, bool encrypt) {
  // OpenSSL takes and returns lengths as int; the margin of one block keeps the padded size within
  // range too.
  if (data.size() > std::numeric_limits<int>::max() - kBlockBytes) {
    KC_LOG("", "Failed:malloc");
    return std::nullopt;
  }
  const auto keyData = keyBytes(key);
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                &EVP_CIPHER_CTX_free);
  // Padding adds 1 to 16 bytes, so 16 bytes in need 32 out.
  QByteArray out(data.size() + kBlockBytes, Qt::Uninitialized);
  auto* output = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  int finalWritten = 0;
  const bool ok =
      context &&
      EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, keyData.data(), nullptr, encrypt) == 1 &&
      EVP_CipherUpdate(context.get(), output, &written,
                       reinterpret_cast<const unsigned char*>(data.constData()),
                       static_cast<int>(data.size())) == 1 &&
      EVP_CipherFinal_ex(context.get(), output + written, &finalWritten) == 1;
  if (!ok) {
    KC_LOG("", "Failed:CCCrypt[err=%d]", static_cast<int>(ERR_get_error() & 0x7fffffff));
    // Empties the thread's error queue, so a later failure does not log an entry left from this
    // one.
    ERR_clear_error();
    return std::nullopt;
  }
  // Decrypting 32 bytes that hold a 20-byte text cuts the 48-byte buffer to 20.
  out.truncate(written + finalWritten);
  return out;
}

}  // namespace

std::optional<QByteArray> AES::aes256EncryptWithKey(const QByteArray& data, const QString& key) {
  return runCipher(data, key, true);
}

std::optional<QByteArray> AES::aes256DecryptWithKey(const QByteArray& data, const QString& key) {
  return runCipher(data, key, false);
}

}  // namespace kc
