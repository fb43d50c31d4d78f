/*
 * Converts between UTF-8 and UTF-16 one code point at a time and rejects ill-formed input instead
 * of replacing it. Both directions clear the output first and stop at the first error through
 * fail(), so after a false return out holds the part converted so far and error names the offset,
 * counted in units of the input. On success error is left as it was.
 */
#include "Utf16.h"

namespace utf16 {

namespace {

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

bool fail(std::string& error, const char* what, size_t offset) {
  error = std::string(what) + " at offset " + std::to_string(offset);
  return false;
}

}  // namespace

bool FromUtf8(const std::string& text, std::u16string& out, std::string& error) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra;
    char32_t c;
    if (lead < 0x80) {
      extra = 0;
      c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // 0xC0 and 0xC1 are not accepted as leads: they could only start an overlong form of a code
      // point below 0x80.
      extra = 1;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      c = lead & 0x07;
    } else {
      return fail(error, "invalid UTF-8 lead byte", i);
    }
    // The subtraction cannot wrap because i < size. With 2 bytes left and extra = 2 the sequence
    // needs 3, so it is truncated.
    if (text.size() - i <= size_t(extra)) return fail(error, "truncated UTF-8 sequence", i);
    for (int k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + size_t(k)]);
      if ((next & 0xC0) != 0x80) return fail(error, "invalid UTF-8 continuation byte", i + size_t(k));
      c = c << 6 | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // E0 80 80 decodes to 0, below the 0x800 that a three-byte sequence has to reach.
    if (c < kSmallest[extra]) return fail(error, "overlong UTF-8 sequence", i);
    if (isSurrogate(c) || c > 0x10FFFF) return fail(error, "invalid code point in UTF-8", i);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600: its upper bits, 0x3D, give 0xD83D and its low ten, 0x200, give
      // 0xDE00.
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
    i += size_t(extra) + 1;
  }
  return true;
}

bool ToUtf8(const std::u16string& text, std::string& out, std::string& error) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
        return fail(error, "unpaired UTF-16 high surrogate", i);
      // The ++i consumes the low surrogate, so the loop does not meet it again as an unpaired one.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (isSurrogate(c)) {
      return fail(error, "unpaired UTF-16 low surrogate", i);
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return true;
}

}  // namespace utf16
