// The cipher the client applies to every file it stores in the cloud, written here on its own so
// that the fake can hold files as the client would have uploaded them: AES-128 in ECB mode with
// PKCS#7 padding and no initialisation vector, under the account's secret key given as text of
// hexadecimal digits (the first 32 digits make the 16 key bytes); and its inverse, for a listing
// of what the account holds.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fakecloud {

// The ciphertext of `plain` (its length rounded up to the next multiple of 16; an empty input
// gives one block), or nothing when the key text does not start with 32 hexadecimal digits.
std::optional<std::string> EncryptCloudFile(const std::string& secretKeyHex, std::string_view plain);

// The plaintext of `cipher`, or nothing when the key text is not one or the bytes are not a whole
// ciphertext under it (a length that is no multiple of 16, a broken padding).
std::optional<std::string> DecryptCloudFile(const std::string& secretKeyHex, std::string_view cipher);

}  // namespace fakecloud
