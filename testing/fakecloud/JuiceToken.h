// The file-open token ("juice") that the fake file-open server hands out and the fake storage
// server reads back: seven '|'-separated fields enciphered under the juice key, of which the
// second is the storage file number and the fourth the open mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fakecloud {

struct Juice {
  uint64_t storageFileNo = 0;
  uint32_t mode = 0;  // 0 read, 1 write
};

std::string MakeJuice(const Juice& juice);
// Nothing when the text does not decrypt or lacks the fields.
std::optional<Juice> ReadJuice(std::string_view text);

}  // namespace fakecloud
