// UTF-8 / UTF-16 conversion for names and paths the fake service receives and prints.
#pragma once

#include <string>

namespace fakecloud {

// Unpaired surrogates and malformed bytes become U+FFFD.
std::string ToUtf8(const std::u16string& text);
std::u16string ToUtf16(const std::string& text);

}  // namespace fakecloud
