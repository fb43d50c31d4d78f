// The service's tokens and request signatures, as the account and metadata servers make and
// check them: AES-128-CBC hex texts under the build's keys (zero-padded to whole blocks) and
// lower-case MD5 hex digests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fakecloud {

// The login token ("snack") in its decoded form: "text|first|second|code".
struct Snack {
  std::string text;
  uint32_t first = 0;
  uint32_t second = 0;
  uint32_t code = 0;  // the account code every request signature includes
};

// Upper-case hex of the encrypted plain text. key holds at most 16 bytes (NUL-filled to 16).
std::string EncryptToken(std::string_view key, std::string_view plain);
// The plain text, cut at its first NUL; nothing when the text is not a whole number of hex
// blocks or does not decrypt.
std::optional<std::string> DecryptToken(std::string_view key, std::string_view hex);

std::string MakeSnack(const Snack& snack);
std::optional<Snack> DecodeSnack(std::string_view snackText);

std::string Md5Hex(std::string_view text);

// The signature a request must carry: MD5 hex of the snack text, the snack's code in decimal
// (as a signed 32-bit number), the request's fields already printed (fields) and, for a write,
// its data. The pieces are digested in turn, never copied into one text.
std::string SignatureOf(std::string_view snackText, uint32_t code, std::string_view fields,
                        std::string_view data = {});

}  // namespace fakecloud
