#include "FileEncryption.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace fakecloud {
namespace {

constexpr std::size_t kKeyBytes = 16;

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
    key[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return key;
}

}  // namespace

std::optional<std::string> EncryptCloudFile(const std::string& secretKeyHex, std::string_view plain) {
  const auto key = KeyBytes(secretKeyHex);
  if (!key) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                          &EVP_CIPHER_CTX_free);
  if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key->data(), nullptr) != 1)
    return std::nullopt;
  std::string cipher((plain.size() / kKeyBytes + 1) * kKeyBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(cipher.data());
  int written = 0;
  int last = 0;
  if (EVP_EncryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), out + written, &last) != 1)
    return std::nullopt;
  cipher.resize(static_cast<std::size_t>(written + last));
  return cipher;
}

std::optional<std::string> DecryptCloudFile(const std::string& secretKeyHex, std::string_view cipher) {
  const auto key = KeyBytes(secretKeyHex);
  if (!key || cipher.empty() || cipher.size() % kKeyBytes != 0) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                          &EVP_CIPHER_CTX_free);
  if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key->data(), nullptr) != 1)
    return std::nullopt;
  std::string plain(cipher.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  int written = 0;
  int last = 0;
  if (EVP_DecryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(cipher.data()),
                        static_cast<int>(cipher.size())) != 1 ||
      EVP_DecryptFinal_ex(context.get(), out + written, &last) != 1)
    return std::nullopt;
  plain.resize(static_cast<std::size_t>(written + last));
  return plain;
}

}  // namespace fakecloud
