// Test helper: a packet described by its size and its non-zero runs of bytes, compared byte for
// byte with the packet a record builds, and the sample entry the golden listings carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "UdmPacket.h"

namespace golden {

using Bytes = std::vector<uint8_t>;
using Runs = std::vector<std::pair<std::size_t, std::string>>;  // offset, hex digits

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

// The record made by start, with its fields set by fill, as bytes.
template <typename Record, typename Fill>
std::function<Bytes()> Build(Record start, Fill fill) {
  return [start, fill] {
    Record record = start;
    fill(record);
    return ToBytes(record);
  };
}

inline Runs Join(Runs first, const Runs& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// A request signed with snack "SN" and signature "AU": its header's runs, the two texts of its
// auth block, then its own fields.
inline Runs SignedRequest(const Runs& header, const Runs& fields) {
  return Join(Join(header, {{16, "534e"}, {176, "4155"}}), fields);
}

struct Packet {
  const char* name;
  std::size_t size;
  Runs runs;
  std::function<Bytes()> build;

  Bytes Expected() const {
    Bytes out(size, 0);
    for (const auto& [offset, hex] : runs)
      for (std::size_t i = 0; i < hex.size(); i += 2)
        out[offset + i / 2] = static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16));
    return out;
  }
};

// The entry of the golden listings: every fixed field set.
template <typename Item>
Item SampleItem(const std::u16string& name) {
  Item item{};
  item.type = 2;
  item.usr_fileno = 9;
  item.p_no = 5;
  item.size = 3;
  item.reserved1 = 0xA1;
  item.modify_tm = 1000;
  item.second_tm = 1001;
  item.up_ok_flag = 1;
  item.reserved2 = 0xA2;
  PutWideText(item.name, name);
  return item;
}

inline UDM_FILEINFO_ITEM_DEL SampleBinItem(const std::u16string& name, const std::u16string& path) {
  auto item = SampleItem<UDM_FILEINFO_ITEM_DEL>(name);
  item.delete_tm = 2000;
  PutWideText(item.full_path, path);
  return item;
}

// The fields the sample entries share, for a record that starts at offset at.
inline Runs SampleFixedRuns(std::size_t at) {
  return {{at, "02"},      {at + 4, "09"},    {at + 12, "05"},  {at + 20, "03"},
          {at + 28, "a1"}, {at + 32, "e803"}, {at + 36, "e903"}};
}

// SampleItem's runs, for a record that starts at offset at.
inline Runs SampleItemRuns(std::size_t at, const std::string& nameHex) {
  return Join(SampleFixedRuns(at), {{at + 40, "01"}, {at + 44, "a2"}, {at + 48, nameHex}});
}

// SampleBinItem's runs, for a record that starts at offset at.
inline Runs SampleBinItemRuns(std::size_t at, const std::string& nameHex, const std::string& pathHex) {
  return Join(SampleFixedRuns(at),
              {{at + 40, "d007"}, {at + 44, "01"}, {at + 48, "a2"}, {at + 52, nameHex}, {at + 572, pathHex}});
}

}  // namespace golden
