#include "CMD5.h"

#include <cstdio>
#include <cstring>

namespace {

// The four rounds' functions and one step: a = b + ((a + f(b, c, d) + word + sine) <<< shift).
inline md5_word_t rotateLeft(md5_word_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline md5_word_t StepF(md5_word_t a, md5_word_t b, md5_word_t c, md5_word_t d, md5_word_t k, int s) {
  return b + rotateLeft(a + (d ^ (b & (c ^ d))) + k, s);
}
inline md5_word_t StepG(md5_word_t a, md5_word_t b, md5_word_t c, md5_word_t d, md5_word_t k, int s) {
  return b + rotateLeft(a + (c ^ (d & (b ^ c))) + k, s);
}
inline md5_word_t StepH(md5_word_t a, md5_word_t b, md5_word_t c, md5_word_t d, md5_word_t k, int s) {
  return b + rotateLeft(a + (b ^ c ^ d) + k, s);
}
inline md5_word_t StepI(md5_word_t a, md5_word_t b, md5_word_t c, md5_word_t d, md5_word_t k, int s) {
  return b + rotateLeft(a + (c ^ (b | ~d)) + k, s);
}

// The 64 steps written out, each with its word index, sine constant and shift (RFC 1321, 3.4),
// so that no step decides its function or index at run time.
void md5_process(md5_state_t* state, const md5_byte_t* block) {
  md5_word_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = md5_word_t(block[4 * i]) | md5_word_t(block[4 * i + 1]) << 8 | md5_word_t(block[4 * i + 2]) << 16 |
           md5_word_t(block[4 * i + 3]) << 24;

  md5_word_t a = state->abcd[0], b = state->abcd[1], c = state->abcd[2], d = state->abcd[3];
  a = StepF(a, b, c, d, x[0] + 0xd76aa478, 7);
  d = StepF(d, a, b, c, x[1] + 0xe8c7b756, 12);
  c = StepF(c, d, a, b, x[2] + 0x242070db, 17);
  b = StepF(b, c, d, a, x[3] + 0xc1bdceee, 22);
  a = StepF(a, b, c, d, x[4] + 0xf57c0faf, 7);
  d = StepF(d, a, b, c, x[5] + 0x4787c62a, 12);
  c = StepF(c, d, a, b, x[6] + 0xa8304613, 17);
  b = StepF(b, c, d, a, x[7] + 0xfd469501, 22);
  a = StepF(a, b, c, d, x[8] + 0x698098d8, 7);
  d = StepF(d, a, b, c, x[9] + 0x8b44f7af, 12);
  c = StepF(c, d, a, b, x[10] + 0xffff5bb1, 17);
  b = StepF(b, c, d, a, x[11] + 0x895cd7be, 22);
  a = StepF(a, b, c, d, x[12] + 0x6b901122, 7);
  d = StepF(d, a, b, c, x[13] + 0xfd987193, 12);
  c = StepF(c, d, a, b, x[14] + 0xa679438e, 17);
  b = StepF(b, c, d, a, x[15] + 0x49b40821, 22);
  a = StepG(a, b, c, d, x[1] + 0xf61e2562, 5);
  d = StepG(d, a, b, c, x[6] + 0xc040b340, 9);
  c = StepG(c, d, a, b, x[11] + 0x265e5a51, 14);
  b = StepG(b, c, d, a, x[0] + 0xe9b6c7aa, 20);
  a = StepG(a, b, c, d, x[5] + 0xd62f105d, 5);
  d = StepG(d, a, b, c, x[10] + 0x02441453, 9);
  c = StepG(c, d, a, b, x[15] + 0xd8a1e681, 14);
  b = StepG(b, c, d, a, x[4] + 0xe7d3fbc8, 20);
  a = StepG(a, b, c, d, x[9] + 0x21e1cde6, 5);
  d = StepG(d, a, b, c, x[14] + 0xc33707d6, 9);
  c = StepG(c, d, a, b, x[3] + 0xf4d50d87, 14);
  b = StepG(b, c, d, a, x[8] + 0x455a14ed, 20);
  a = StepG(a, b, c, d, x[13] + 0xa9e3e905, 5);
  d = StepG(d, a, b, c, x[2] + 0xfcefa3f8, 9);
  c = StepG(c, d, a, b, x[7] + 0x676f02d9, 14);
  b = StepG(b, c, d, a, x[12] + 0x8d2a4c8a, 20);
  a = StepH(a, b, c, d, x[5] + 0xfffa3942, 4);
  d = StepH(d, a, b, c, x[8] + 0x8771f681, 11);
  c = StepH(c, d, a, b, x[11] + 0x6d9d6122, 16);
  b = StepH(b, c, d, a, x[14] + 0xfde5380c, 23);
  a = StepH(a, b, c, d, x[1] + 0xa4beea44, 4);
  d = StepH(d, a, b, c, x[4] + 0x4bdecfa9, 11);
  c = StepH(c, d, a, b, x[7] + 0xf6bb4b60, 16);
  b = StepH(b, c, d, a, x[10] + 0xbebfbc70, 23);
  a = StepH(a, b, c, d, x[13] + 0x289b7ec6, 4);
  d = StepH(d, a, b, c, x[0] + 0xeaa127fa, 11);
  c = StepH(c, d, a, b, x[3] + 0xd4ef3085, 16);
  b = StepH(b, c, d, a, x[6] + 0x04881d05, 23);
  a = StepH(a, b, c, d, x[9] + 0xd9d4d039, 4);
  d = StepH(d, a, b, c, x[12] + 0xe6db99e5, 11);
  c = StepH(c, d, a, b, x[15] + 0x1fa27cf8, 16);
  b = StepH(b, c, d, a, x[2] + 0xc4ac5665, 23);
  a = StepI(a, b, c, d, x[0] + 0xf4292244, 6);
  d = StepI(d, a, b, c, x[7] + 0x432aff97, 10);
  c = StepI(c, d, a, b, x[14] + 0xab9423a7, 15);
  b = StepI(b, c, d, a, x[5] + 0xfc93a039, 21);
  a = StepI(a, b, c, d, x[12] + 0x655b59c3, 6);
  d = StepI(d, a, b, c, x[3] + 0x8f0ccc92, 10);
  c = StepI(c, d, a, b, x[10] + 0xffeff47d, 15);
  b = StepI(b, c, d, a, x[1] + 0x85845dd1, 21);
  a = StepI(a, b, c, d, x[8] + 0x6fa87e4f, 6);
  d = StepI(d, a, b, c, x[15] + 0xfe2ce6e0, 10);
  c = StepI(c, d, a, b, x[6] + 0xa3014314, 15);
  b = StepI(b, c, d, a, x[13] + 0x4e0811a1, 21);
  a = StepI(a, b, c, d, x[4] + 0xf7537e82, 6);
  d = StepI(d, a, b, c, x[11] + 0xbd3af235, 10);
  c = StepI(c, d, a, b, x[2] + 0x2ad7d2bb, 15);
  b = StepI(b, c, d, a, x[9] + 0xeb86d391, 21);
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
