/*
 * Merges a peer's block bitmaps and answers queries on the result, with every method holding the
 * one mutex while it touches the bits or the file size.
 */
#include "CFBitmap.h"

#include <bit>

#include "DrdPacket.h"

bool CFBitmap::SetData(const unsigned char* bits, unsigned short count, long long fileSize) {
  if (!bits || count == 0 || fileSize < 1) return false;
  std::lock_guard lock(m_mutex);
  // Growing fills the new bytes with zeros, so blocks marked earlier stay marked and the OR below
  // covers all count bytes.
  if (m_bits.size() < count) {
    m_bits.resize(count, 0);
    m_fileSize = fileSize;
  }
  for (unsigned short i = 0; i < count; ++i) m_bits[i] |= bits[i];
  return true;
}

bool CFBitmap::ExistBlockNum(long long offset) const {
  std::lock_guard lock(m_mutex);
  if (offset < 0 || offset > m_fileSize || m_bits.empty()) return false;
  const unsigned long long block = static_cast<unsigned long long>(offset) / kBlockSize;
  if (block / 8 >= m_bits.size()) return false;
  // The highest bit comes first: offset 589824 is block 9, so byte 1 is shifted right by 6.
  return (m_bits[block / 8] >> (7 - block % 8)) & 1;
}

unsigned int CFBitmap::GetNumberOfBits() const {
  std::lock_guard lock(m_mutex);
  unsigned int count = 0;
  for (unsigned char byte : m_bits) count += std::popcount(byte);
  return count;
}

unsigned short CFBitmap::GetCount() const {
  std::lock_guard lock(m_mutex);
  return static_cast<unsigned short>(m_bits.size());
}

long long CFBitmap::GetFileSize() const {
  std::lock_guard lock(m_mutex);
  return m_fileSize;
}
