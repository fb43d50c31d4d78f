/*
 * Hashes the bytes in one OpenSSL call and spells each digest byte high half first, so 0x0a
 * becomes "0a".
 */
#include "Sha256.h"

#include <openssl/evp.h>

namespace fakecloud {

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

}  // namespace fakecloud
