/*
 * Packs three bytes into a 24-bit group, first byte highest, and cuts it into four 6-bit alphabet
 * indices; decoding shifts the indices back together.
 */
#include "Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet index of c, or -1 for a character that ends the text.
int indexOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(const unsigned char* data, unsigned int length) {
  std::string out;
  // Rounds up to whole groups: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((length + 2) / 3 * 4);
  unsigned int i = 0;
  for (; i + 3 <= length; i += 3) {
    unsigned int group = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 63];
  }
  unsigned int rest = length - i;
  if (rest) {
    // Missing bytes count as zero bits: 0x66 alone gives the indices 25 and 32, "Zg".
    unsigned int group = data[i] << 16 | (rest == 2 ? data[i + 1] << 8 : 0);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string base64_decode(const std::string& text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned int group = 0;
  int count = 0;
  for (unsigned char c : text) {
    int index = indexOf(c);
    if (index < 0) break;
    group = group << 6 | unsigned(index);
    if (++count == 4) {
      out += char(group >> 16);
      out += char(group >> 8);
      out += char(group);
      group = 0;
      count = 0;
    }
  }
  if (count == 2) {
    // Two characters hold 12 bits, the low 4 being filler: 25 << 6 | 32 is 1632, and 1632 >> 4 is
    // 0x66.
    out += char(group >> 4);
  } else if (count == 3) {
    // Three hold 18 bits, the low 2 being filler.
    out += char(group >> 10);
    out += char(group >> 2);
  }
  return out;
}
