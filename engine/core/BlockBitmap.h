// Block bitmaps: bit (7 - b % 8) of byte b / 8 is set when block b is present, and the bitmap
// is one byte longer than the byte of the highest present block (empty when none is).
#pragma once

#include <string>

namespace BlockBitmap {

// Sets block's bit, lengthening the bitmap as needed.
void Set(std::string& bitmap, unsigned int block);
// The bitmap of blocks 0 to count - 1.
std::string FirstBlocks(unsigned long long count);
// Byte-by-byte OR, as long as the longer of the two.
std::string Merge(const std::string& a, const std::string& b);

}  // namespace BlockBitmap
