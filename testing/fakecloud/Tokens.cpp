/*
 * Makes and reads the encrypted login token and computes the MD5 signatures that requests carry. A
 * token is text joined by '|', zero-filled, encrypted and written as hex; DecodeSnack undoes these
 * steps and checks every field. SignatureOf takes the token's hex text, not its decoded form,
 * together with the code that decoding gave. Failures come back as an empty string or an empty
 * optional, never as an exception thrown here.
 */
#include "Tokens.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

#include "KcSecrets.h"

namespace fakecloud {
namespace {

constexpr int kBlock = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Always gives the 16 bytes that AES-128 reads: a shorter key is filled with zeros, and bytes past
// the sixteenth are ignored.
std::vector<unsigned char> KeyBytes(std::string_view key) {
  std::vector<unsigned char> bytes(kBlock, 0);
  for (std::size_t i = 0; i < key.size() && i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>(key[i]);
  return bytes;
}

// Runs AES-128-CBC without padding over whole blocks; false when OpenSSL refuses.
bool RunCipher(bool encrypt, std::string_view key, const std::vector<unsigned char>& in,
               std::vector<unsigned char>& out) {
  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!context) return false;
  std::vector<unsigned char> keyBytes = KeyBytes(key);
  const auto* iv = reinterpret_cast<const unsigned char*>(KC_AES_IV);
  if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keyBytes.data(), iv, encrypt ? 1 : 0) != 1)
    return false;
  // With padding off, the final step fails unless the input is a whole number of blocks.
  // EncryptToken and DecryptToken both ensure that before calling.
  EVP_CIPHER_CTX_set_padding(context.get(), 0);
  // One spare block, as OpenSSL asks of an update's output buffer; the resize below drops what was
  // not written.
  out.assign(in.size() + kBlock, 0);
  int written = 0;
  int finalWritten = 0;
  if (EVP_CipherUpdate(context.get(), out.data(), &written, in.data(), static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), out.data() + written, &finalWritten) != 1)
    return false;
  out.resize(written + finalWritten);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<uint32_t> ParseNumber(const std::string& text) {
  // 4294967295 has ten digits, so longer texts cannot fit, and ten digits cannot overflow
  // strtoull. The range check then refuses values such as 4294967296. Signs and spaces are refused
  // too.
  if (text.empty() || text.size() > 10) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t value = std::strtoull(text.c_str(), nullptr, 10);
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace

std::string EncryptToken(std::string_view key, std::string_view plain) {
  // Zero bytes complete the last block; a text filling whole blocks gets a block of zeros.
  std::vector<unsigned char> in(plain.begin(), plain.end());
  // 5 bytes become 16 and 16 become 32, so at least one zero always follows the text, and
  // DecryptToken finds its end there.
  in.resize((plain.size() / kBlock + 1) * kBlock, 0);
  std::vector<unsigned char> out;
  if (!RunCipher(true, key, in, out)) return {};
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char byte : out) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

std::optional<std::string> DecryptToken(std::string_view key, std::string_view hex) {
  // One 16-byte block is 32 hex digits. This also makes the length even, so hex[i + 1] below
  // exists.
  if (hex.empty() || hex.size() % (2 * kBlock) != 0) return std::nullopt;
  std::vector<unsigned char> in;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int high = HexDigit(hex[i]);
    int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    in.push_back(static_cast<unsigned char>(high * 16 + low));
  }
  std::vector<unsigned char> out;
  if (!RunCipher(false, key, in, out)) return std::nullopt;
  std::string plain(out.begin(), out.end());
  return plain.substr(0, plain.find('\0'));
}

// The text must hold no '|' and at most 19 characters, or DecodeSnack refuses the token. At that
// limit the plain text has up to 52 characters, hence 64 bytes after filling and 128 hex digits,
// which fit the 160 that CheckSignedRequest reads.
std::string MakeSnack(const Snack& snack) {
  return EncryptToken(KC_AES_SNACK_KEY, snack.text + "|" + std::to_string(snack.first) + "|" +
                                            std::to_string(snack.second) + "|" + std::to_string(snack.code));
}

std::optional<Snack> DecodeSnack(std::string_view snackText) {
  std::optional<std::string> plain = DecryptToken(KC_AES_SNACK_KEY, snackText);
  if (!plain) return std::nullopt;
  // Starts with one empty field, so three separators give four fields. An empty text is accepted,
  // but an empty number is refused by ParseNumber.
  std::vector<std::string> fields(1);
  for (char c : *plain) {
    if (c == '|')
      fields.emplace_back();
    else
      fields.back().push_back(c);
  }
  if (fields.size() != 4 || fields[0].size() > 19) return std::nullopt;
  Snack snack;
  snack.text = fields[0];
  auto first = ParseNumber(fields[1]);
  auto second = ParseNumber(fields[2]);
  auto code = ParseNumber(fields[3]);
  if (!first || !second || !code) return std::nullopt;
  snack.first = *first;
  snack.second = *second;
  snack.code = *code;
  return snack;
}

namespace {
// Digesting piece by piece gives the same result as digesting the joined text: "ab" and "c" hash
// as "abc", so the borders between pieces leave no trace.
std::string Md5HexOf(std::initializer_list<std::string_view> pieces) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return {};
  for (std::string_view piece : pieces)
    if (EVP_DigestUpdate(context.get(), piece.data(), piece.size()) != 1) return {};
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 15]);
  }
  return hex;
}
}  // namespace

std::string Md5Hex(std::string_view text) { return Md5HexOf({text}); }

std::string SignatureOf(std::string_view snackText, uint32_t code, std::string_view fields, std::string_view data) {
  // A code above 2147483647 is signed as a negative number: 3000000000 becomes "-1294967296".
  const std::string codeText = std::to_string(static_cast<int32_t>(code));  // printed as "%d"
  return Md5HexOf({snackText, codeText, fields, data});
}

}  // namespace fakecloud
