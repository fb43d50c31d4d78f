#include "CMD5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteCoding.h"

namespace {

// The four rounds' functions and one step: a = b + ((a + f(b, c, d) + word + sine) <<< shift).
// Each step waits for b, the word the step before made; so b enters last, through as few
// operations as possible, and the rest is summed while b is being made. G's two halves never share
// a set bit, so they may be added rather than or-ed.
inline md5_word_t rotateLeft(md5_word_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline md5_word_t StepF(md5_word_t a, md5_word_t b, md5_word_t c, md5_word_t d, md5_word_t k, int s) {
  return b + rotateLeft(a + (d ^ (b & (c ^ d))) + k, s);
}
inline md5_word_t StepG(md5_word_t a, md5_word_t b, md5_word_t c, md5_word_t d, md5_word_t k, int s) {
  return b + rotateLeft(a + k + (c & ~d) + (b & d), s);
}
inline md5_word_t StepH(md5_word_t a, md5_word_t b, md5_word_t c, md5_word_t d, md5_word_t k, int s) {
  return b + rotateLeft(a + k + (b ^ (c ^ d)), s);
}
inline md5_word_t StepI(md5_word_t a, md5_word_t b, md5_word_t c, md5_word_t d, md5_word_t k, int s) {
  return b + rotateLeft(a + (c ^ (b | ~d)) + k, s);
}

// Word i of a block: MD5 words are little-endian, as is the machine.
inline md5_word_t wordAt(const md5_byte_t* block, int i) { return GetFixed<md5_word_t>(block, 4 * i); }

// A block's steps end by adding their result to the chaining words.
inline void addBlockResult(md5_state_t* state, md5_word_t a, md5_word_t b, md5_word_t c, md5_word_t d) {
  state->abcd[0] += a;
  state->abcd[1] += b;
  state->abcd[2] += c;
  state->abcd[3] += d;
}

// The 64 steps of a block (RFC 1321, 3.4), each with its round, the order in which it takes the
// chaining words, its word index, sine constant and shift. Written out once for both block
// functions, so that no step decides its function or index at run time.
#define MD5_STEPS(STEP)                   \
  STEP(F, a, b, c, d, 0, 0xd76aa478, 7)   \
  STEP(F, d, a, b, c, 1, 0xe8c7b756, 12)  \
  STEP(F, c, d, a, b, 2, 0x242070db, 17)  \
  STEP(F, b, c, d, a, 3, 0xc1bdceee, 22)  \
  STEP(F, a, b, c, d, 4, 0xf57c0faf, 7)   \
  STEP(F, d, a, b, c, 5, 0x4787c62a, 12)  \
  STEP(F, c, d, a, b, 6, 0xa8304613, 17)  \
  STEP(F, b, c, d, a, 7, 0xfd469501, 22)  \
  STEP(F, a, b, c, d, 8, 0x698098d8, 7)   \
  STEP(F, d, a, b, c, 9, 0x8b44f7af, 12)  \
  STEP(F, c, d, a, b, 10, 0xffff5bb1, 17) \
  STEP(F, b, c, d, a, 11, 0x895cd7be, 22) \
  STEP(F, a, b, c, d, 12, 0x6b901122, 7)  \
  STEP(F, d, a, b, c, 13, 0xfd987193, 12) \
  STEP(F, c, d, a, b, 14, 0xa679438e, 17) \
  STEP(F, b, c, d, a, 15, 0x49b40821, 22) \
  STEP(G, a, b, c, d, 1, 0xf61e2562, 5)   \
  STEP(G, d, a, b, c, 6, 0xc040b340, 9)   \
  STEP(G, c, d, a, b, 11, 0x265e5a51, 14) \
  STEP(G, b, c, d, a, 0, 0xe9b6c7aa, 20)  \
  STEP(G, a, b, c, d, 5, 0xd62f105d, 5)   \
  STEP(G, d, a, b, c, 10, 0x02441453, 9)  \
  STEP(G, c, d, a, b, 15, 0xd8a1e681, 14) \
  STEP(G, b, c, d, a, 4, 0xe7d3fbc8, 20)  \
  STEP(G, a, b, c, d, 9, 0x21e1cde6, 5)   \
  STEP(G, d, a, b, c, 14, 0xc33707d6, 9)  \
  STEP(G, c, d, a, b, 3, 0xf4d50d87, 14)  \
  STEP(G, b, c, d, a, 8, 0x455a14ed, 20)  \
  STEP(G, a, b, c, d, 13, 0xa9e3e905, 5)  \
  STEP(G, d, a, b, c, 2, 0xfcefa3f8, 9)   \
  STEP(G, c, d, a, b, 7, 0x676f02d9, 14)  \
  STEP(G, b, c, d, a, 12, 0x8d2a4c8a, 20) \
  STEP(H, a, b, c, d, 5, 0xfffa3942, 4)   \
  STEP(H, d, a, b, c, 8, 0x8771f681, 11)  \
  STEP(H, c, d, a, b, 11, 0x6d9d6122, 16) \
  STEP(H, b, c, d, a, 14, 0xfde5380c, 23) \
  STEP(H, a, b, c, d, 1, 0xa4beea44, 4)   \
  STEP(H, d, a, b, c, 4, 0x4bdecfa9, 11)  \
  STEP(H, c, d, a, b, 7, 0xf6bb4b60, 16)  \
  STEP(H, b, c, d, a, 10, 0xbebfbc70, 23) \
  STEP(H, a, b, c, d, 13, 0x289b7ec6, 4)  \
  STEP(H, d, a, b, c, 0, 0xeaa127fa, 11)  \
  STEP(H, c, d, a, b, 3, 0xd4ef3085, 16)  \
  STEP(H, b, c, d, a, 6, 0x04881d05, 23)  \
  STEP(H, a, b, c, d, 9, 0xd9d4d039, 4)   \
  STEP(H, d, a, b, c, 12, 0xe6db99e5, 11) \
  STEP(H, c, d, a, b, 15, 0x1fa27cf8, 16) \
  STEP(H, b, c, d, a, 2, 0xc4ac5665, 23)  \
  STEP(I, a, b, c, d, 0, 0xf4292244, 6)   \
  STEP(I, d, a, b, c, 7, 0x432aff97, 10)  \
  STEP(I, c, d, a, b, 14, 0xab9423a7, 15) \
  STEP(I, b, c, d, a, 5, 0xfc93a039, 21)  \
  STEP(I, a, b, c, d, 12, 0x655b59c3, 6)  \
  STEP(I, d, a, b, c, 3, 0x8f0ccc92, 10)  \
  STEP(I, c, d, a, b, 10, 0xffeff47d, 15) \
  STEP(I, b, c, d, a, 1, 0x85845dd1, 21)  \
  STEP(I, a, b, c, d, 8, 0x6fa87e4f, 6)   \
  STEP(I, d, a, b, c, 15, 0xfe2ce6e0, 10) \
  STEP(I, c, d, a, b, 6, 0xa3014314, 15)  \
  STEP(I, b, c, d, a, 13, 0x4e0811a1, 21) \
  STEP(I, a, b, c, d, 4, 0xf7537e82, 6)   \
  STEP(I, d, a, b, c, 11, 0xbd3af235, 10) \
  STEP(I, c, d, a, b, 2, 0x2ad7d2bb, 15)  \
  STEP(I, b, c, d, a, 9, 0xeb86d391, 21)

void md5_process(md5_state_t* state, const md5_byte_t* block) {
  md5_word_t a = state->abcd[0], b = state->abcd[1], c = state->abcd[2], d = state->abcd[3];
#define ONE_LANE(round, a, b, c, d, i, sine, shift) \
  a = Step##round(a, b, c, d, wordAt(block, i) + sine, shift);
  MD5_STEPS(ONE_LANE)
#undef ONE_LANE
  addBlockResult(state, a, b, c, d);
}

// One block on each of two independent states, their steps interleaved: each lane's steps depend
// on one another, the two lanes' do not, so the core runs both chains side by side.
void md5_process_pair(md5_state_t* state1, const md5_byte_t* block1, md5_state_t* state2,
                      const md5_byte_t* block2) {
  md5_word_t a1 = state1->abcd[0], b1 = state1->abcd[1], c1 = state1->abcd[2], d1 = state1->abcd[3];
  md5_word_t a2 = state2->abcd[0], b2 = state2->abcd[1], c2 = state2->abcd[2], d2 = state2->abcd[3];
#define TWO_LANES(round, a, b, c, d, i, sine, shift)                           \
  a##1 = Step##round(a##1, b##1, c##1, d##1, wordAt(block1, i) + sine, shift); \
  a##2 = Step##round(a##2, b##2, c##2, d##2, wordAt(block2, i) + sine, shift);
  MD5_STEPS(TWO_LANES)
#undef TWO_LANES
  addBlockResult(state1, a1, b1, c1, d1);
  addBlockResult(state2, a2, b2, c2, d2);
}

#undef MD5_STEPS

// Adds length bytes to the state's bit count.
void countBytes(md5_state_t* state, unsigned int length) {
  md5_word_t bits = md5_word_t(length) << 3;
  state->count[1] += md5_word_t(length) >> 29;
  state->count[0] += bits;
  if (state->count[0] < bits) ++state->count[1];
}

void toHex(const md5_byte_t digest[16], char* out) {
  for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
}

// The digest of a text followed by data, begun with the text and as much of the data as completes
// the text's last block: the data left over then starts on a block boundary, and its whole blocks
// may be taken straight from the caller's bytes.
class Lane {
 public:
  Lane(const char* text, const void* data, int length)
      : next_(static_cast<const md5_byte_t*>(data)), left_(data && length > 0 ? unsigned(length) : 0) {
    md5_init(&state_);
    if (text) md5_append(&state_, reinterpret_cast<const md5_byte_t*>(text), int(std::strlen(text)));
    const unsigned int buffered = (state_.count[0] >> 3) & 63;
    if (buffered) Append(std::min(left_, 64 - buffered));
  }

  unsigned int WholeBlocksLeft() const { return left_ / 64; }

  // Digests the next `blocks` whole blocks on both lanes at once.
  static void ProcessPairs(Lane& one, Lane& two, unsigned int blocks) {
    for (unsigned int i = 0; i < blocks; ++i)
      md5_process_pair(&one.state_, one.next_ + 64 * i, &two.state_, two.next_ + 64 * i);
    one.Skip(64 * blocks);
    two.Skip(64 * blocks);
  }

  // Digests what is left of the data and writes the hex digest.
  void Finish(char* out) {
    Append(left_);
    md5_byte_t digest[16];
    md5_finish(&state_, digest);
    toHex(digest, out);
  }

 private:
  void Append(unsigned int length) {
    md5_append(&state_, next_, int(length));
    next_ += length;
    left_ -= length;
  }

  // Counts bytes that were digested block by block, outside md5_append.
  void Skip(unsigned int length) {
    countBytes(&state_, length);
    next_ += length;
    left_ -= length;
  }

  md5_state_t state_;
  const md5_byte_t* next_;  // the data not digested yet
  unsigned int left_;       // its length
};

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
  countBytes(state, unsigned(length));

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
  Lane(text, data, length).Finish(out);
}

void CMD5::EncryptPair(const char* textA, const char* textB, const void* data, int length, char* outA,
                       char* outB) {
  Lane a(textA, data, length), b(textB, data, length);
  Lane::ProcessPairs(a, b, std::min(a.WholeBlocksLeft(), b.WholeBlocksLeft()));
  a.Finish(outA);
  b.Finish(outB);
}
