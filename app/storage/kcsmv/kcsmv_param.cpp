// Request parameters: CRC-32 checksums of data and files, content ranges and timestamps.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kcsmv_internal.h"
#include "kcsmv_param.h"

namespace {

// Computes CRC-32 one byte at a time from a table built at compile time, and formats checksums,
// ranges and times as text. The file checksum feeds pieces of at most kFilePiece bytes through the
// same routine as memory data, handing each result on as the next start value, so its memory use
// does not grow with the file. The text functions format into a stack buffer and return a heap
// copy.
constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr size_t kFilePiece = 2048;

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Works from the low bit up, as the reflected polynomial requires. For n = 128 seven shifts
    // bring c to 1, and the eighth step turns it into 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? kPolynomial ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> crc_table = makeCrcTable();

}  // namespace

namespace kcsmv {

void formatChecksum(uint32_t crc, ChecksumText text) {
  // Eight hex digits and the terminator fill the nine characters exactly; small values keep their
  // leading zeros.
  std::snprintf(text, sizeof(ChecksumText), "%08x", crc);
}

void formatContentRange(uint64_t first, uint64_t last, uint64_t total, ContentRangeText text) {
  // Three 20-digit numbers, two separators and the terminator need 63 characters, so any uint64_t
  // values fit in the 64.
  std::snprintf(text, sizeof(ContentRangeText), "%llu-%llu/%llu", static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(last), static_cast<unsigned long long>(total));
}

}  // namespace kcsmv

extern "C" {

uint32_t kcsmv_param_calc_chksum(const unsigned char* data, size_t length, uint32_t crc) {
  if (length == 0 || !data) return crc;
  // Inverting on entry undoes the inversion of the previous return, which is what lets a checksum
  // continue across pieces.
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) crc = crc_table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

int kcsmv_param_calc_chksum_from_file(const char* path, uint64_t limit, uint32_t* out) {
  if (!out) return 0;
  int64_t size = kcsmv_util_get_filesize(path);
  FILE* file = kcsmv_util_fopen(path, "rb");
  if (!file) return 0;
  // An empty file reports size -1, so wanted becomes 0, the loop is skipped and the checksum is 0.
  uint64_t wanted = size < 0 ? 0 : static_cast<uint64_t>(size);
  if (limit != 0 && limit < wanted) wanted = limit;

  unsigned char piece[kFilePiece];
  uint32_t crc = 0;
  uint64_t read = 0;
  while (read < wanted) {
    // Never asks for more than is still wanted: 5000 bytes are read as 2048, 2048 and 904.
    size_t count =
        std::fread(piece, 1, static_cast<size_t>(std::min<uint64_t>(kFilePiece, wanted - read)), file);
    if (count == 0) break;
    crc = kcsmv_param_calc_chksum(piece, count, crc);
    read += count;
  }
  std::fclose(file);
  // A file that ends early or fails while being read gives 0 and leaves out untouched.
  if (read < wanted) return 0;
  *out = crc;
  return 1;
}

char* kcsmv_param_gen_chksum(uint32_t crc) {
  kcsmv::ChecksumText text;
  kcsmv::formatChecksum(crc, text);
  return strdup(text);
}

char* kcsmv_param_gen_contentrange(uint64_t first, uint64_t last, uint64_t total) {
  kcsmv::ContentRangeText text;
  kcsmv::formatContentRange(first, last, total, text);
  return strdup(text);
}

char* kcsmv_param_gen_timestamp(time_t time) {
  struct tm local {};
  char text[32];
  if (!localtime_r(&time, &local) || std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local) == 0)
    return nullptr;
  return strdup(text);
}

}  // extern "C"
