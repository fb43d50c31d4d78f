// The check that the file-open and storage servers make on every signed request: the login
// token at +16 must decode and name the account, and the signature at +176 must be the MD5 hex
// of the token text, the account code and the request's printed fields (letter case ignored).
#pragma once

#include <cstdint>
#include <string_view>

#include "WireBytes.h"

namespace fakecloud {

constexpr int kBadSnack = -926;
constexpr int kBadSignature = -924;

// 0, kBadSnack or kBadSignature.
int CheckSignedRequest(const WireReader& request, uint32_t accountCode, std::string_view fields,
                       std::string_view data = {});

}  // namespace fakecloud
