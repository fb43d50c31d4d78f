/*
 * Runs a whole file's bytes through OpenSSL's EVP interface in one in-memory pass. Both public
 * functions end in RunCipher, which parses the key text, sets up a fresh context and tells the
 * directions apart only by the flag it hands to OpenSSL. A failure at any step comes back as an
 * empty optional, never as partial output.
 */
#include "FileEncryption.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace fakecloud {
namespace {

// An AES-128 key and an AES block are both 16 bytes, so this constant also serves as the block
// size in the padding room and the length check below.
constexpr std::size_t kKeyBytes = 16;

// Returns -1 for a character that is no digit, outside the valid 0 to 15, so a sign check finds
// it.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::array<unsigned char, kKeyBytes>> KeyBytes(const std::string& hex) {
  if (hex.size() < 2 * kKeyBytes) return std::nullopt;
  std::array<unsigned char, kKeyBytes> key{};
  for (std::size_t i = 0; i < kKeyBytes; ++i) {
    const int high = HexDigit(hex[2 * i]);
    const int low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit of a pair is the high half: "7f" gives 7 << 4 | 15 = 127.
    key[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return key;
}

// The values are the encrypt flag that EVP_CipherInit_ex expects, so they must stay 0 and 1.
enum class Direction { kDecrypt = 0, kEncrypt = 1 };

// `input` through AES-128-ECB with PKCS#7 padding in the given direction; nothing when the key text
// is not one or OpenSSL refuses the bytes (a broken padding).
std::optional<std::string> RunCipher(Direction direction, const std::string& secretKeyHex,
                                     std::string_view input) {
  const auto key = KeyBytes(secretKeyHex);
  if (!key) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                          &EVP_CIPHER_CTX_free);
  if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key->data(), nullptr,
                                    static_cast<int>(direction)) != 1)
    return std::nullopt;
  // Encrypting adds up to one block of padding; decrypting only removes.
  std::string output(input.size() + kKeyBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(output.data());
  int written = 0;
  int last = 0;
  if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), out + written, &last) != 1)
    return std::nullopt;
  // Trims the spare room. Encrypting 20 bytes, the update writes 16 and the final call 16 more, so
  // 32 of the 36 reserved remain.
  output.resize(static_cast<std::size_t>(written + last));
  return output;
}

}  // namespace

std::optional<std::string> EncryptCloudFile(const std::string& secretKeyHex, std::string_view plain) {
  return RunCipher(Direction::kEncrypt, secretKeyHex, plain);
}

std::optional<std::string> DecryptCloudFile(const std::string& secretKeyHex, std::string_view cipher) {
  // Even an empty file encrypts to one full block, so empty input cannot be a ciphertext.
  if (cipher.empty() || cipher.size() % kKeyBytes != 0) return std::nullopt;
  return RunCipher(Direction::kDecrypt, secretKeyHex, cipher);
}

}  // namespace fakecloud
