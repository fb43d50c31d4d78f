// Test helper: a packet described by its size and its non-zero runs of bytes, compared byte for
// byte with the packet a record builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace golden {

using Bytes = std::vector<uint8_t>;

template <typename Record>
Bytes ToBytes(const Record& record) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  return Bytes(p, p + sizeof record);
}

// A record followed by extra bytes in one packet.
template <typename Record>
Bytes WithTail(const Record& record, const Bytes& tail) {
  Bytes out = ToBytes(record);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

struct Packet {
  const char* name;
  std::size_t size;
  std::vector<std::pair<std::size_t, std::string>> runs;  // offset, hex digits
  std::function<Bytes()> build;

  Bytes Expected() const {
    Bytes out(size, 0);
    for (const auto& [offset, hex] : runs)
      for (std::size_t i = 0; i < hex.size(); i += 2)
        out[offset + i / 2] = static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16));
    return out;
  }
};

}  // namespace golden
