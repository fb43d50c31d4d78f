// Which 64 KiB blocks of a file a peer holds: bit (7 - b mod 8) of byte b / 8 marks block b.
// Updates only add blocks. Thread-safe: the I/O thread stores bitmaps while the data-socket
// handler asks about blocks.
#pragma once

#include <mutex>
#include <vector>

class CFBitmap {
 public:
  // False when bits are missing, count is 0 or fileSize is below 1. The first bitmap is copied;
  // later ones are ORed in, growing the bitmap (and taking the new size) when they are longer.
  bool SetData(const unsigned char* bits, unsigned short count, long long fileSize);
  // Whether the block holding offset is marked; false past the file's size or the bitmap's end.
  bool ExistBlockNum(long long offset) const;
  unsigned int GetNumberOfBits() const;
  unsigned short GetCount() const;
  long long GetFileSize() const;

 private:
  mutable std::mutex m_mutex;
  long long m_fileSize = 0;
  std::vector<unsigned char> m_bits;
};
