#include "CMD5.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr md5_word_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

md5_word_t rotateLeft(md5_word_t x, int n) { return (x << n) | (x >> (32 - n)); }

void md5_process(md5_state_t* state, const md5_byte_t* block) {
  md5_word_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = md5_word_t(block[4 * i]) | md5_word_t(block[4 * i + 1]) << 8 | md5_word_t(block[4 * i + 2]) << 16 |
           md5_word_t(block[4 * i + 3]) << 24;

  md5_word_t a = state->abcd[0], b = state->abcd[1], c = state->abcd[2], d = state->abcd[3];
  for (int i = 0; i < 64; ++i) {
    md5_word_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    md5_word_t next = b + rotateLeft(a + f + kSine[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state->abcd[0] += a;
  state->abcd[1] += b;
  state->abcd[2] += c;
  state->abcd[3] += d;
}

void toHex(const md5_byte_t digest[16], char* out) {
  for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
}

}  // namespace

void md5_init(md5_state_t* state) {
  state->count[0] = state->count[1] = 0;
  state->abcd[0] = 0x67452301;
  state->abcd[1] = 0xefcdab89;
  state->abcd[2] = 0x98badcfe;
  state->abcd[3] = 0x10325476;
}

void md5_append(md5_state_t* state, const md5_byte_t* data, int length) {
  if (length <= 0) return;
  unsigned int offset = (state->count[0] >> 3) & 63;
  md5_word_t bits = md5_word_t(length) << 3;
  state->count[1] += md5_word_t(length) >> 29;
  state->count[0] += bits;
  if (state->count[0] < bits) ++state->count[1];

  const md5_byte_t* p = data;
  unsigned int left = static_cast<unsigned int>(length);
  if (offset) {
    unsigned int copy = offset + left > 64 ? 64 - offset : left;
    std::memcpy(state->buf + offset, p, copy);
    if (offset + copy < 64) return;
    p += copy;
    left -= copy;
    md5_process(state, state->buf);
  }
  for (; left >= 64; p += 64, left -= 64) md5_process(state, p);
  if (left) std::memcpy(state->buf, p, left);
}

void md5_finish(md5_state_t* state, md5_byte_t digest[16]) {
  static const md5_byte_t kPad[64] = {0x80};
  md5_byte_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = md5_byte_t(state->count[i >> 2] >> ((i & 3) << 3));
  md5_append(state, kPad, int(((55 - (state->count[0] >> 3)) & 63) + 1));
  md5_append(state, length, 8);
  for (int i = 0; i < 16; ++i) digest[i] = md5_byte_t(state->abcd[i >> 2] >> ((i & 3) << 3));
}

void CMD5::Encrypt(const char* text, char* out) { Encrypt(text, nullptr, 0, out); }

void CMD5::Encrypt(const void* data, int length, char* out) { Encrypt(nullptr, data, length, out); }

void CMD5::Encrypt(const char* text, const void* data, int length, char* out) {
  md5_state_t state;
  md5_init(&state);
  if (text) md5_append(&state, reinterpret_cast<const md5_byte_t*>(text), int(std::strlen(text)));
  if (data) md5_append(&state, static_cast<const md5_byte_t*>(data), length);
  md5_byte_t digest[16];
  md5_finish(&state, digest);
  toHex(digest, out);
}
