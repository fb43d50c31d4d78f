/*
 * Folds a buffer into a raw CRC-32 register with carry-less multiplies. On x86-64, Update runs
 * four lanes side by side, joins them into one, folds in the remaining 16-byte blocks and reduces
 * the last 128 bits to 32. On other targets Available returns false and Update hands the seed back
 * without reading the data, so Available has to be asked first.
 */
#include "Crc32Fold.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Crc32Fold {

#if defined(__x86_64__)

// The processor is asked once, on the first call; later calls return the stored answer.
bool Available() {
  static const bool available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return available;
}

namespace {

// x^n mod P(x) for the fold distances, bit-reflected, and the Barrett reduction's P(x) and
// floor(x^64 / P(x)).
constexpr unsigned long long kFold4[2] = {0x154442bd4ull, 0x1c6e41596ull};  // 4 x 128 bits
constexpr unsigned long long kFold1[2] = {0x1751997d0ull, 0x0ccaa009eull};  // 128 bits
constexpr unsigned long long kFold64 = 0x163cd6124ull;                      // 64 to 32 bits
constexpr unsigned long long kBarrett[2] = {0x1db710641ull, 0x1f7011641ull};

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The lane folded forward over 128 bits onto `next`.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
  // The selectors pair like halves: 0x00 multiplies the two low ones, 0x11 the two high ones.
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

}  // namespace

__attribute__((target("pclmul,sse4.1"))) unsigned int Update(unsigned int seed, const unsigned char* data,
                                                             std::size_t length) {
  // The seed enters through the first four data bytes. These four loads are unconditional: with a
  // length below 64 they would read past the buffer and the subtraction below would wrap.
  __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(seed)));
  __m128i x2 = Load(data + 16);
  __m128i x3 = Load(data + 32);
  __m128i x4 = Load(data + 48);
  data += 64;
  length -= 64;

  __m128i k = _mm_set_epi64x(static_cast<long long>(kFold4[1]), static_cast<long long>(kFold4[0]));
  // With a length of 208, 144 bytes are left here: two rounds take 128 and the single-lane loop
  // below takes the last 16.
  for (; length >= 64; data += 64, length -= 64) {
    x1 = Fold(x1, k, Load(data));
    x2 = Fold(x2, k, Load(data + 16));
    x3 = Fold(x3, k, Load(data + 32));
    x4 = Fold(x4, k, Load(data + 48));
  }

  k = _mm_set_epi64x(static_cast<long long>(kFold1[1]), static_cast<long long>(kFold1[0]));
  // The lanes join oldest first, because each fold carries x1 forward by exactly the 16 bytes that
  // separate it from the next lane.
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  for (; length >= 16; data += 16, length -= 16) x1 = Fold(x1, k, Load(data));

  // 128 bits to 64.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  // Still uses the kFold1 pair in k: the low half of x1 times the second constant, so this must
  // come before k is reloaded.
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  // 64 bits to 32.
  k = _mm_set_epi64x(0, static_cast<long long>(kFold64));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), x2);
  // Barrett reduction.
  k = _mm_set_epi64x(static_cast<long long>(kBarrett[1]), static_cast<long long>(kBarrett[0]));
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), k, 0x00);
  // The product cancels the low 32 bits, leaving the remainder in the second 32-bit element.
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<unsigned int>(_mm_extract_epi32(x1, 1));
}

#else

bool Available() { return false; }
unsigned int Update(unsigned int seed, const unsigned char*, std::size_t) { return seed; }

#endif

}  // namespace Crc32Fold
