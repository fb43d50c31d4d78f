// The fixed-size records of the cache index file "_CACHE_INFO_.0". All integers are
// little-endian, the byte order of the machines the engine runs on.
#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the cache index is little-endian");

#pragma pack(push, 1)
// One cached block of a file's block list.
struct CACHE_BLOCK_RECORD {
  uint32_t blockNumber;
  uint32_t blockSize;
  int64_t cacheOffset;
  uint32_t crc;
  uint32_t zero;
};

// One downloaded-file source; its Base64 path text follows all the records.
struct CACHE_DOWN_RECORD {
  uint64_t fileNo;
  uint64_t fileSize;
  uint32_t pathLength;
  uint32_t unused;
};
#pragma pack(pop)

static_assert(sizeof(CACHE_BLOCK_RECORD) == 24);
static_assert(sizeof(CACHE_DOWN_RECORD) == 24);
