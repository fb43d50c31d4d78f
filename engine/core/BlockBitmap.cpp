/*
 * Builds and merges block presence bitmaps held in byte strings, with the lowest block of a byte
 * in its top bit.
 */
#include "BlockBitmap.h"

namespace BlockBitmap {

void Set(std::string& bitmap, unsigned int block) {
  const std::size_t byte = block / 8;
  if (bitmap.size() <= byte) bitmap.resize(byte + 1, '\0');
  bitmap[byte] = static_cast<char>(static_cast<unsigned char>(bitmap[byte]) | (0x80u >> (block % 8)));
}

std::string FirstBlocks(unsigned long long count) {
  std::string bitmap(count / 8, '\xFF');
  // For count 11 the rest is 3: 0xFF00 >> 3 is 0x1FE0, and its low byte 0xE0 marks three blocks.
  if (const unsigned int rest = count % 8) bitmap.push_back(static_cast<char>(0xFF00u >> rest));
  return bitmap;
}

std::string Merge(const std::string& a, const std::string& b) {
  std::string merged = a.size() >= b.size() ? a : b;
  const std::string& shorter = a.size() >= b.size() ? b : a;
  for (std::size_t i = 0; i < shorter.size(); ++i) merged[i] = static_cast<char>(merged[i] | shorter[i]);
  return merged;
}

}  // namespace BlockBitmap
