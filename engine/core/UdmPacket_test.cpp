/*
 * Pins the byte layout of the metadata link's records and the unpacking of listing entries.
 * Requests and replies are filled through their structs and compared with expected bytes, given as
 * runs of hex at offsets, so a moved field or a wrong check shows up. For the unpackers, the Put
 * helpers write entries byte by byte, independently of the packed structs. The last test cuts or
 * oversizes entries and expects -1.
 */
#include "UdmPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsupport/GoldenPacket.h"

namespace {

// Fields of packed records are read as values (unary plus): gtest's assertions bind references,
// which a packed field cannot safely take.

using Bytes = std::vector<uint8_t>;

// Low byte first whatever the host's order: 1000 becomes e8 03 00 00.
void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU64(Bytes& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The last parameter counts bytes, not units: past the end of the text zeros are written, and an
// odd count cuts the last unit to its low byte, so "ab" with 3 gives 61 00 62.
void PutUnits(Bytes& out, const std::u16string& text, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    char16_t unit = i / 2 < text.size() ? text[i / 2] : 0;
    out.push_back(static_cast<uint8_t>(i % 2 ? unit >> 8 : unit & 0xFF));
  }
}

// The 48 fixed bytes of a wire entry, written field by field.
void PutFixed(Bytes& out, uint64_t fileNo, uint64_t parent, uint32_t extra40, uint32_t extra44) {
  PutU32(out, 2);
  PutU64(out, fileNo);
  PutU64(out, parent);
  PutU64(out, 1234);
  PutU32(out, 0xA1);
  PutU32(out, 1000);
  PutU32(out, 1001);
  // The two parameters are named by their offsets, where the entry kinds differ: a folder entry
  // has up_ok_flag and reserved2 there, a recycle-bin entry delete_tm and up_ok_flag.
  PutU32(out, extra40);
  PutU32(out, extra44);
}

// The stated length is a parameter apart from the text, so a test can send an odd one. The entry
// takes 52 + nameBytes bytes.
void PutFolderEntry(Bytes& out, uint64_t fileNo, const std::u16string& name, std::size_t nameBytes) {
  PutFixed(out, fileNo, 5, 1, 0xA2);
  PutU32(out, static_cast<uint32_t>(nameBytes));
  PutUnits(out, name, nameBytes);
}

void PutBinEntry(Bytes& out, uint64_t fileNo, const std::u16string& name, std::size_t nameBytes,
                 const std::u16string& path) {
  PutFixed(out, fileNo, 5, 2000, 1);
  // This extra word, absent from folder entries, puts the two lengths at 52 and 56 and the texts
  // at 60.
  PutU32(out, 0xA2);
  PutU32(out, static_cast<uint32_t>(nameBytes));
  PutU32(out, static_cast<uint32_t>(path.size() * 2));
  // The path follows the name's whole code units; an odd name length leaves one byte after it.
  PutUnits(out, name, nameBytes & ~std::size_t{1});
  PutUnits(out, path, path.size() * 2);
  // Keeps the entry at its stated size: with name length 3 and a 4-byte path, 2 + 4 + 1 = 7 bytes
  // follow the head. The filler is not zero, so a path read one byte late would pick it up.
  if (nameBytes % 2) out.push_back(0xEE);
}

using golden::Join;
using golden::Runs;

UDM_FILEINFO_ITEM_NEW SampleItem() { return golden::SampleItem<UDM_FILEINFO_ITEM_NEW>(u"nm"); }
UDM_FILEINFO_ITEM_DEL SampleBinItem() { return golden::SampleBinItem(u"nm", u"/nm"); }

Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(UdmPacketTest, RecordsSitAtTheirOffsets) {
  // A signed request's own fields begin at 216, after the 16-byte header and the 200-byte auth
  // block; has_next takes 216 itself, and two reserved bytes bring p_no to 220.
  EXPECT_EQ(offsetof(UDM_PKT_FILSEL_REQ_NEW, page_flag), 217u);
  EXPECT_EQ(offsetof(UDM_PKT_FILSEL_REQ_NEW, p_no), 220u);
  EXPECT_EQ(offsetof(UDM_PKT_FILSEL_REQ_NEW, limit), 228u);
  EXPECT_EQ(offsetof(UDM_PKT_FILSEL_REQ_NEW, name_next), 232u);
  EXPECT_EQ(offsetof(UDM_PKT_FILUPD_REQ_NEW, move_flag), 217u);
  EXPECT_EQ(offsetof(UDM_PKT_FILUPD_REQ_NEW, rename_flag), 218u);
  EXPECT_EQ(offsetof(UDM_PKT_FILUPD_REQ_NEW, usr_fileno), 220u);
  EXPECT_EQ(offsetof(UDM_PKT_FILUPD_REQ_NEW, p_no), 228u);
  EXPECT_EQ(offsetof(UDM_PKT_FILUPD_REQ_NEW, name), 244u);
  EXPECT_EQ(offsetof(UDM_PKT_RCLSEL_REQ, limit), 220u);
  EXPECT_EQ(offsetof(UDM_PKT_RCLSEL_REQ, fno_next), 224u);
  EXPECT_EQ(offsetof(UDM_PKT_TICUPD_REQ, type), 316u);
  EXPECT_EQ(offsetof(UDM_PKT_STATI_REQ, real_db_hits), 48u);
  EXPECT_EQ(offsetof(UDM_PKT_SELECT_RES, count), 20u);
  // The fixed fields must sit at their wire offsets, since the unpackers copy that part as one
  // block.
  EXPECT_EQ(offsetof(UDM_FILEINFO_ITEM_NEW, up_ok_flag), 40u);
  EXPECT_EQ(offsetof(UDM_FILEINFO_ITEM_DEL, delete_tm), 40u);
  EXPECT_EQ(offsetof(UDM_FILEINFO_ITEM_DEL, name), 52u);
  EXPECT_EQ(offsetof(UDM_FILEINFO_ITEM_DEL, full_path), 572u);
}

// Four different bytes, so a wrong byte order or a shifted key changes the expected 04 03 02 01.
constexpr uint32_t kKey = 0x01020304;

// Zero-fills the record first, so bytes that a packet's setter leaves alone are known. The
// header's length comes from the record's own size.
template <typename Record>
Record Signed(uint16_t code, uint16_t version = kUdmVersion) {
  Record record{};
  record.head.Set(version, code, kKey, BodyLength<Record>());
  record.auth.SetData("SN", "AU");
  return record;
}

template <typename Record>
Record Unsigned(uint16_t code) {
  Record record{};
  record.head.Set(kUdmVersion, code, kKey, BodyLength<Record>());
  return record;
}

// A signed request's runs: its header's first ten bytes (version, code, key and attrlen) and its
// check, then its own fields.
Runs SignedRequest(const std::string& head, const std::string& check, const Runs& fields = {}) {
  // The length's upper two bytes, at 10 and 11, are not listed; they are zero because these
  // records are shorter than 64 KiB.
  return golden::SignedRequest({{0, head}, {12, check}}, fields);
}

TEST(UdmPacketTest, RequestsAndRepliesMatchTheirGoldenBytes) {
  using golden::Build;
  const auto noFields = [](auto&) {};
  // Each row gives a name, the total size, the expected runs and a builder. The check can be
  // worked out by hand: for the first row 0x0101 ^ 0x0031 ^ 0x01020304 ^ 300 is 0x01020318, stored
  // as 18 03 02 01.
  const std::vector<golden::Packet> packets = {
      {"NEGOTI_REQ_NEW", 316, SignedRequest("01013100040302012c01", "18030201", {{216, "544b"}}),
       Build(Signed<UDM_PKT_NEGOTI_REQ_NEW>(UDM_NEGOTI), [](auto& r) { PutText(r.ticket, "TK"); })},
      {"FILSEL_REQ_NEW", 752,
       SignedRequest("0101110004030201e002", "f4000201", {{216, "0173"}, {220, "05"}, {232, "610062"}}),
       Build(Signed<UDM_PKT_FILSEL_REQ_NEW>(UDM_FILSEL),
             [](auto& r) {
               r.has_next = 1;
               r.page_flag = 0x73;
               r.p_no = 5;
               PutWideText(r.name_next, u"ab");
             })},
      {"FILINS_REQ_NEW", 748,
       SignedRequest("0101120004030201dc02", "cb000201", {{216, "05"}, {224, "6e"}, {744, "01"}}),
       Build(Signed<UDM_PKT_FILINS_REQ_NEW>(UDM_FILINS),
             [](auto& r) {
               r.p_no = 5;
               PutWideText(r.name, u"n");
               // Lies behind the whole 520-byte name field, at 224 + 520 = 744, however short the
               // name is.
               r.type = 1;
             })},
      {"FILUPD_REQ_NEW", 764,
       SignedRequest("0101140004030201ec02", "fd000201", {{216, "0101010009"}, {228, "05"}, {244, "72"}}),
       Build(Signed<UDM_PKT_FILUPD_REQ_NEW>(UDM_FILUPD),
             [](auto& r) {
               // Three flags and a zero reserved byte come before the file number, hence 01 01 01
               // 00 09.
               r.flag = r.move_flag = r.rename_flag = 1;
               r.usr_fileno = 9;
               r.p_no = 5;
               PutWideText(r.name, u"r");
             })},
      {"FSUSED_REQ_NEW", 217, SignedRequest("0101410004030201c9", "8d020201"),
       Build(Signed<UDM_PKT_FSUSED_REQ_NEW>(UDM_FSUSED), noFields)},
      {"RFRESH_REQ", 316, SignedRequest("0101f100040302012c01", "d8030201", {{216, "544b"}}),
       Build(Signed<UDM_PKT_RFRESH_REQ>(UDM_RFRESH), [](auto& r) { PutText(r.ticket, "TK"); })},
      {"TICUPD_REQ", 324,
       SignedRequest("0101f200040302013401", "c3030201", {{216, "544b"}, {316, "01"}, {320, "02"}}),
       Build(Signed<UDM_PKT_TICUPD_REQ>(UDM_TICUPD),
             [](auto& r) {
               PutText(r.ticket, "TK");
               r.type = 1;
               r.status = 2;
             })},
      {"UPDMTM_REQ", 228, SignedRequest("0101f30004030201d4", "22020201", {{216, "09"}, {224, "e803"}}),
       Build(Signed<UDM_PKT_UPDMTM_REQ>(UDM_UPDMTM),
             [](auto& r) {
               r.usr_fileno = 9;
               r.modify_tm = 1000;
             })},
      {"FILDST_REQ", 224, SignedRequest("0101f60004030201d0", "23020201", {{216, "09"}}),
       Build(Signed<UDM_PKT_FILDST_REQ>(UDM_FILDST), [](auto& r) { r.usr_fileno = 9; })},
      {"RCLSEL_REQ", 232,
       SignedRequest("0101f70004030201d8", "2a020201", {{216, "01"}, {220, "32"}, {224, "09"}}),
       Build(Signed<UDM_PKT_RCLSEL_REQ>(UDM_RCLSEL),
             [](auto& r) {
               r.has_next = 1;
               r.limit = 50;
               r.fno_next = 9;
             })},
      {"RCLDEL_REQ", 224, SignedRequest("0101f80004030201d0", "2d020201", {{216, "09"}}),
       Build(Signed<UDM_PKT_RCLDEL_REQ>(UDM_RCLDEL), [](auto& r) { r.usr_fileno = 9; })},
      {"RCLEMT_REQ", 216, SignedRequest("0101f90004030201c8", "34020201"),
       Build(Signed<UDM_PKT_RCLEMT_REQ>(UDM_RCLEMT), noFields)},
      {"RCLRCV_REQ", 232, SignedRequest("0101fa0004030201d8", "27020201", {{216, "09"}, {224, "05"}}),
       Build(Signed<UDM_PKT_RCLRCV_REQ>(UDM_RCLRCV),
             [](auto& r) {
               r.usr_fileno = 9;
               r.p_no = 5;
             })},
      {"MAKPTH_REQ", 736, SignedRequest("1000fb0004030201d002", "3f010201", {{216, "2f0064"}}),
       Build(Signed<UDM_PKT_MAKPTH_REQ>(UDM_MAKPTH, kUdmOldVersion),
             [](auto& r) { PutWideText(r.recover_path, u"/d"); })},
      {"FILDEL_REQ_REV1", 744,
       SignedRequest("0101fc0004030201d802", "21000201", {{216, "09"}, {224, "2f0061"}}),
       Build(Signed<UDM_PKT_FILDEL_REQ_REV1>(UDM_FILDEL_REV1),
             [](auto& r) {
               r.usr_fileno = 9;
               PutWideText(r.full_path, u"/a");
             })},
      {"STATI_REQ",
       80,
       {{0, "010163"},
        {8, "40"},
        {12, "2201"},
        {16, "01"},
        {24, "02"},
        {32, "03"},
        {40, "04"},
        {48, "05"},
        {52, "06"}},
       [] {
         UDM_PKT_STATI_REQ r{};
         // Key 0 rather than kKey, so the check is 0x0101 ^ 0x63 ^ 64 = 0x0122.
         r.head.Set(kUdmVersion, UDM_STATI, 0, BodyLength<UDM_PKT_STATI_REQ>());
         r.net_read = 1;
         r.peer_read = 2;
         r.cache_read = 3;
         r.cds_read = 4;
         r.real_db_hits = 5;
         r.local_db_hits = 6;
         return golden::ToBytes(r);
       }},
      {"UPDATESIZE_REQ",
       32,
       {{0, "0101d1000403020110"}, {12, "c402020109"}, {25, "10"}},
       Build(Unsigned<UDM_PKT_UPDATESIZE_REQ>(UDM_UPDATESIZE),
             [](auto& r) {
               r.usr_fileno = 9;
               r.size = 4096;
             })},
      {"FSUSED_RES",
       36,
       {{0, "010141100403020114"}, {12, "50120201"}, {20, "64"}, {31, "40"}},
       Build(Unsigned<UDM_PKT_FSUSED_RES>(UdmReplyCode(UDM_FSUSED)),
             [](auto& r) {
               r.used_size = 100;
               // Only bit 30 is set, so the one byte that is not zero is the last of the field's
               // low four, at 28 + 3 = 31.
               r.capa_size = 1ull << 30;
             })},
      {"RFRESH_RES",
       24,
       {{0, "0101f1100403020108"}, {12, "fc120201"}, {20, "07"}},
       Build(Unsigned<UDM_PKT_RFRESH_RES>(UdmReplyCode(UDM_RFRESH)), [](auto& r) { r.refresh_time = 7; })},
      {"FILENO_RES",
       28,
       {{0, "0101f610040302010c"}, {12, "ff1202012cfcffff09"}},
       Build(Unsigned<UDM_PKT_FILENO_RES>(UdmReplyCode(UDM_FILDST)),
             [](auto& r) {
               // Negative results are two's complement: -980 is 0xFFFFFC2C, hence 2c fc ff ff
               // before the file number.
               r.ret = -980;
               r.usr_fileno = 9;
             })},
      {"NEGOTI_RES",
       68,
       {{0, "01013110040302013400000000120201"}, {20, "05"}, {67, "cd"}},
       Build(Unsigned<UDM_PKT_NEGOTI_RES>(UdmReplyCode(UDM_NEGOTI)),
             [](auto& r) {
               r.data.p_no = 5;
               r.data.rest[39] = 0xCD;
             })},
      {"ITEM_RES", 588,
       Join({{0, "01011210040302013c0200002b100201"}, {16, "90ffffff"}},
            golden::SampleItemRuns(20, "6e006d")),
       Build(Unsigned<UDM_PKT_ITEM_RES>(UdmReplyCode(UDM_FILINS)),
             [](auto& r) {
               r.ret = -112;
               r.item = SampleItem();
             })},
      {"FILDEL_RES_REV1", 1112,
       Join({{0, "0101fc100403020148040000b1160201"}}, golden::SampleBinItemRuns(20, "6e006d", "2f006e006d")),
       Build(Unsigned<UDM_PKT_FILDEL_RES_REV1>(UdmReplyCode(UDM_FILDEL_REV1)),
             [](auto& r) { r.item = SampleBinItem(); })},
  };
  for (const golden::Packet& packet : packets) {
    SCOPED_TRACE(packet.name);
    Bytes built = packet.build();
    // A wrong size ends the whole test here, while differing bytes are reported and the loop goes
    // on to the next packet.
    ASSERT_EQ(built.size(), packet.size);
    EXPECT_EQ(built, packet.Expected());
  }
}

TEST(UdmPacketTest, StatisticsRecordHeaderHasTheFixedCheck) {
  UDM_PKT_STATI_REQ record{};
  record.head.Set(kUdmVersion, UDM_STATI, 0, BodyLength<UDM_PKT_STATI_REQ>());
  record.net_read = 0x0102030405060708ull;
  record.local_db_hits = 3;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  const Bytes expectedHead = {0x01, 0x01, 0x63, 0x00, 0, 0, 0, 0, 64, 0, 0, 0, 0x22, 0x01, 0, 0};
  EXPECT_EQ(Bytes(bytes, bytes + 16), expectedHead);  // check 290
  EXPECT_EQ(bytes[16], 0x08);
  EXPECT_EQ(bytes[52], 3);
}

// The packed (wire) form of each entry, unpacked into its stored record.
TEST(UdmPacketTest, PackedEntriesUnpackIntoTheirGoldenRecords) {
  // The first 40 bytes, common to both entry kinds; the words from 40 on are added below, as they
  // differ.
  const std::string fixed =
      "02000000"           // type
      "0900000000000000"   // file number
      "0500000000000000"   // parent
      "0300000000000000"   // size
      "a1000000"           // carried
      "e8030000e9030000";  // time stamps
  const Bytes folderWire = FromHex(fixed + "01000000a2000000" + "04000000" + "6e006d00");
  // Left uninitialised: the whole record is compared, so the unpacker must itself clear the bytes
  // behind the name.
  UDM_FILEINFO_ITEM_NEW item;
  ASSERT_EQ(UnpackFileInfoNew(folderWire.data(), folderWire.size(), 1, &item), 1);
  EXPECT_EQ(golden::ToBytes(item), golden::ToBytes(SampleItem()));

  // d0 07 is the deletion time 2000; the lengths 4 and 6 announce the 10 bytes of text after the
  // 60-byte head.
  const Bytes binWire =
      FromHex(fixed + "d007000001000000a2000000" + "0400000006000000" + "6e006d00" + "2f006e006d00");
  UDM_FILEINFO_ITEM_DEL binItem;
  ASSERT_EQ(UnpackFileInfoDel(binWire.data(), binWire.size(), 1, &binItem), 1);
  EXPECT_EQ(golden::ToBytes(binItem), golden::ToBytes(SampleBinItem()));
}

TEST(UdmPacketTest, FolderEntriesUnpackIntoStoredRecords) {
  Bytes wire;
  PutFolderEntry(wire, 9, u"first", 10);
  PutFolderEntry(wire, 10, u"ab", 3);  // odd length: advances by the stated three bytes
  PutFolderEntry(wire, 11, u"", 0);
  UDM_FILEINFO_ITEM_NEW items[3];
  // The entries start at 0, 62 and 117: 52 + 10, then 52 + 3. Rounding the odd length up or down
  // would misplace the third one.
  ASSERT_EQ(UnpackFileInfoNew(wire.data(), wire.size(), 3, items), 3);

  EXPECT_EQ(+items[0].type, 2u);
  EXPECT_EQ(+items[0].usr_fileno, 9u);
  EXPECT_EQ(+items[0].p_no, 5u);
  EXPECT_EQ(+items[0].size, 1234u);
  EXPECT_EQ(+items[0].reserved1, 0xA1u);
  EXPECT_EQ(+items[0].modify_tm, 1000u);
  EXPECT_EQ(+items[0].second_tm, 1001u);
  EXPECT_EQ(+items[0].up_ok_flag, 1u);
  EXPECT_EQ(+items[0].reserved2, 0xA2u);
  EXPECT_EQ(GetWideText(items[0].name), u"first");
  EXPECT_EQ(+items[1].usr_fileno, 10u);
  EXPECT_EQ(items[1].name[0], u'a');
  EXPECT_EQ(items[1].name[1], u'b' & 0xFF);  // only the low byte of the half unit was sent
  EXPECT_EQ(+items[2].usr_fileno, 11u);
  // A name length of 0 copies nothing; the zero comes from clearing the record.
  EXPECT_EQ(items[2].name[0], 0);
}

TEST(UdmPacketTest, RecycleBinEntriesUnpackNameAndPath) {
  Bytes wire;
  PutBinEntry(wire, 9, u"doc", 6, u"/a/doc");
  // Takes 60 + 3 + 4 = 67 bytes, with the path beginning 62 bytes in, not 63.
  PutBinEntry(wire, 10, u"xy", 3, u"/p");
  PutBinEntry(wire, 11, u"z", 2, u"/z");
  UDM_FILEINFO_ITEM_DEL items[3];
  ASSERT_EQ(UnpackFileInfoDel(wire.data(), wire.size(), 3, items), 3);
  EXPECT_EQ(+items[0].usr_fileno, 9u);
  EXPECT_EQ(+items[0].delete_tm, 2000);
  EXPECT_EQ(+items[0].up_ok_flag, 1);
  EXPECT_EQ(+items[0].reserved2, 0xA2u);
  EXPECT_EQ(GetWideText(items[0].name), u"doc");
  EXPECT_EQ(GetWideText(items[0].full_path), u"/a/doc");
  EXPECT_EQ(+items[1].usr_fileno, 10u);
  EXPECT_EQ(GetWideText(items[1].full_path), u"/p");
  EXPECT_EQ(+items[2].usr_fileno, 11u);  // found after the odd entry's stated length
  EXPECT_EQ(GetWideText(items[2].full_path), u"/z");
}

TEST(UdmPacketTest, EntriesThatRunOverTheFrameAreRefused) {
  struct Case {
    const char* what;
    Bytes wire;
    int count;
  };
  std::vector<Case> cases;
  {
    Bytes wire;
    PutFolderEntry(wire, 9, u"abc", 6);
    // The 58 bytes hold one entry; the second finds none left for its head. The case gets its own
    // copy of wire, so the cut below does not change it.
    cases.push_back({"more entries than bytes", wire, 2});
    // Now 5 bytes follow the head while the length says 6.
    wire.pop_back();
    cases.push_back({"name longer than the bytes left", wire, 1});
  }
  {
    Bytes wire;
    // All 520 bytes are present, so it is the field's limit of 518 that refuses them: a zero unit
    // must still fit.
    PutFolderEntry(wire, 9, std::u16string(260, u'n'), 520);
    cases.push_back({"name longer than the name field", wire, 1});
  }
  {
    Bytes wire;
    // These 48 bytes are four short of a folder entry's head, so the length must not be read.
    PutFixed(wire, 9, 5, 1, 0);
    cases.push_back({"no room for the name length", wire, 1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Room for count records, because entries before the bad one are written: the first case fills
    // items[0] and then fails.
    std::vector<UDM_FILEINFO_ITEM_NEW> items(c.count);
    EXPECT_EQ(UnpackFileInfoNew(c.wire.data(), c.wire.size(), c.count, items.data()), -1);
  }

  Bytes bin;
  PutBinEntry(bin, 9, u"doc", 6, u"/a/doc");
  // Name and path need 18 bytes and 17 are left; either alone would fit, so their sum must be
  // checked.
  bin.resize(bin.size() - 1);
  UDM_FILEINFO_ITEM_DEL item;
  EXPECT_EQ(UnpackFileInfoDel(bin.data(), bin.size(), 1, &item), -1);
  Bytes hugePath;
  // The 600 bytes of path are all sent, so the bytes left do not refuse it; the 518-byte limit
  // does.
  PutBinEntry(hugePath, 9, u"d", 2, std::u16string(300, u'p'));
  EXPECT_EQ(UnpackFileInfoDel(hugePath.data(), hugePath.size(), 1, &item), -1);
}

}  // namespace
