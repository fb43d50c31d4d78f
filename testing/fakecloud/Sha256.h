// The SHA-256 digest the fake prints: of an installer it offers, of a stored file's plaintext.
//
// Thread safety: stateless.
#pragma once

#include <string>

namespace fakecloud {

// The digest of the bytes as 64 lower-case hexadecimal digits; empty when it cannot be made.
std::string Sha256Hex(const std::string& bytes);

}  // namespace fakecloud
