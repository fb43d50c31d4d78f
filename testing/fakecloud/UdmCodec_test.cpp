// The fake metadata server's codec against the protocol's byte tables: a reply frame's header
// and the entries in their packed (listing) and stored forms, byte for byte.
#include "UdmCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fakecloud {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// A stored record of size bytes: zeros except the runs (offset, hex digits).
Bytes Record(std::size_t size, const std::vector<std::pair<std::size_t, std::string>>& runs) {
  Bytes out(size, 0);
  for (const auto& [offset, hex] : runs) {
    Bytes run = FromHex(hex);
    std::copy(run.begin(), run.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return out;
}

Entry SampleEntry() {
  Entry entry;
  entry.type = kFile;
  entry.fileNo = 9;
  entry.parentNo = 5;
  entry.size = 3;
  entry.modifyTime = 1000;
  entry.secondTime = 1001;
  entry.uploadComplete = 1;
  entry.name = u"nm";
  return entry;
}

BinEntry SampleBinEntry() { return {SampleEntry(), 2000, u"/nm"}; }

const std::string kFixedFields =
    "02000000"           // type
    "0900000000000000"   // file number
    "0500000000000000"   // parent
    "0300000000000000"   // size
    "00000000"           // carried field
    "e8030000e9030000";  // time stamps

TEST(UdmCodecTest, EntriesArePackedWithTheirTextLengths) {
  WireWriter folder;
  udm::AppendPackedEntry(folder, SampleEntry());
  EXPECT_EQ(folder.bytes(), FromHex(kFixedFields + "0100000000000000" + "04000000" + "6e006d00"));

  WireWriter bin;
  udm::AppendPackedBinEntry(bin, SampleBinEntry());
  EXPECT_EQ(bin.bytes(), FromHex(kFixedFields + "d00700000100000000000000" + "0400000006000000" + "6e006d00" +
                                 "2f006e006d00"));
}

TEST(UdmCodecTest, StoredEntriesFillTheirWholeRecords) {
  const std::vector<std::pair<std::size_t, std::string>> fixed = {{0, "02"},  {4, "09"},    {12, "05"},
                                                                  {20, "03"}, {32, "e803"}, {36, "e903"}};

  WireWriter folder;
  udm::PutStoredEntry(folder, 0, SampleEntry());
  std::vector<std::pair<std::size_t, std::string>> runs = fixed;
  runs.insert(runs.end(), {{40, "01"}, {48, "6e006d"}});
  EXPECT_EQ(folder.bytes(), Record(568, runs));

  WireWriter bin;
  udm::PutStoredBinEntry(bin, 0, SampleBinEntry());
  runs = fixed;
  runs.insert(runs.end(), {{40, "d007"}, {44, "01"}, {52, "6e006d"}, {572, "2f006e006d"}});
  EXPECT_EQ(bin.bytes(), Record(1092, runs));

  // A name beyond 259 code units is cut, keeping the record's terminator.
  Entry longName = SampleEntry();
  longName.name = std::u16string(300, u'n');
  WireWriter cut;
  udm::PutStoredEntry(cut, 0, longName);
  EXPECT_EQ(WireReader(cut.bytes()).Wide(48, 260), std::u16string(259, u'n'));
  EXPECT_EQ(cut.size(), 568u);
}

TEST(UdmCodecTest, ReplyHeadersCarryTheLengthAndTheCheck) {
  WireWriter reply = udm::StartReply(udm::kBinRecover, 0x01020304, -980);
  reply.U64(20, 9);
  udm::FinishReply(reply);
  // 257, 0x10FA, the key, length 12, check 257 ^ 0x10FA ^ 0x01020304 ^ 12.
  EXPECT_EQ(reply.bytes(), FromHex("0101fa10040302010c000000f3120201"
                                   "2cfcffff"
                                   "0900000000000000"));
}

}  // namespace
}  // namespace fakecloud
