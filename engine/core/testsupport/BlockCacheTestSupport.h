// Shared by the block cache tests: recognisable block contents and the places of the cache's
// files under a temporary home.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CCacheFile.h"

namespace blockcache_test {

constexpr unsigned int kSlot = static_cast<unsigned int>(CCacheFile::kSlotSize);

// size bytes that differ for every file, block and position.
inline std::vector<char> BlockBytes(unsigned long long fileNo, unsigned int block,
                                    unsigned int size = kSlot) {
  std::vector<char> bytes(size);
  for (unsigned int i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(fileNo * 131 + block * 31 + i * 7 + i / 251);
  return bytes;
}

// The bytes of a local file of the given size whose blocks are those of file 1.
inline std::string LocalFileBytes(unsigned long long size) {
  std::string bytes;
  for (unsigned int block = 0; bytes.size() < size; ++block) {
    const std::vector<char> part = BlockBytes(1, block);
    bytes.append(part.data(), std::min<std::size_t>(part.size(), size - bytes.size()));
  }
  return bytes;
}

inline std::filesystem::path EngineDataDir(const std::filesystem::path& dataHome) {
  return dataHome / "kestrumcloud";
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace blockcache_test
