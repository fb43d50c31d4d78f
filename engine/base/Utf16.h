// Strict UTF-8 <-> UTF-16 conversion (code points up to 0x10FFFF, surrogate pairs above 0xFFFF).
#pragma once

#include <string>

namespace utf16 {

// False, with a description in error, for ill-formed input (a truncated or overlong sequence,
// an encoded surrogate, a code point above 0x10FFFF, an unpaired surrogate).
bool FromUtf8(const std::string& text, std::u16string& out, std::string& error);
bool ToUtf8(const std::u16string& text, std::string& out, std::string& error);

}  // namespace utf16
