#include "UdmPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU64(Bytes& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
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
  PutU32(out, extra40);
  PutU32(out, extra44);
}

void PutFolderEntry(Bytes& out, uint64_t fileNo, const std::u16string& name, std::size_t nameBytes) {
  PutFixed(out, fileNo, 5, 1, 0xA2);
  PutU32(out, static_cast<uint32_t>(nameBytes));
  PutUnits(out, name, nameBytes);
}

void PutBinEntry(Bytes& out, uint64_t fileNo, const std::u16string& name, std::size_t nameBytes,
                 const std::u16string& path) {
  PutFixed(out, fileNo, 5, 2000, 1);
  PutU32(out, 0xA2);
  PutU32(out, static_cast<uint32_t>(nameBytes));
  PutU32(out, static_cast<uint32_t>(path.size() * 2));
  // The path follows the name's whole code units; an odd name length leaves one byte after it.
  PutUnits(out, name, nameBytes & ~std::size_t{1});
  PutUnits(out, path, path.size() * 2);
  if (nameBytes % 2) out.push_back(0xEE);
}

TEST(UdmPacketTest, RecordsSitAtTheirOffsets) {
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
  EXPECT_EQ(offsetof(UDM_FILEINFO_ITEM_NEW, up_ok_flag), 40u);
  EXPECT_EQ(offsetof(UDM_FILEINFO_ITEM_DEL, delete_tm), 40u);
  EXPECT_EQ(offsetof(UDM_FILEINFO_ITEM_DEL, name), 52u);
  EXPECT_EQ(offsetof(UDM_FILEINFO_ITEM_DEL, full_path), 572u);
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

TEST(UdmPacketTest, FolderEntriesUnpackIntoStoredRecords) {
  Bytes wire;
  PutFolderEntry(wire, 9, u"first", 10);
  PutFolderEntry(wire, 10, u"ab", 3);  // odd length: advances by the stated three bytes
  PutFolderEntry(wire, 11, u"", 0);
  UDM_FILEINFO_ITEM_NEW items[3];
  ASSERT_EQ(UnpackFileInfoNew(wire.data(), wire.size(), 3, items), 3);

  EXPECT_EQ(items[0].type, 2u);
  EXPECT_EQ(items[0].usr_fileno, 9u);
  EXPECT_EQ(items[0].p_no, 5u);
  EXPECT_EQ(items[0].size, 1234u);
  EXPECT_EQ(items[0].reserved1, 0xA1u);
  EXPECT_EQ(items[0].modify_tm, 1000u);
  EXPECT_EQ(items[0].second_tm, 1001u);
  EXPECT_EQ(items[0].up_ok_flag, 1u);
  EXPECT_EQ(items[0].reserved2, 0xA2u);
  EXPECT_EQ(GetWideText(items[0].name), u"first");
  EXPECT_EQ(items[1].usr_fileno, 10u);
  EXPECT_EQ(items[1].name[0], u'a');
  EXPECT_EQ(items[1].name[1], u'b' & 0xFF);  // only the low byte of the half unit was sent
  EXPECT_EQ(items[2].usr_fileno, 11u);
  EXPECT_EQ(items[2].name[0], 0);
}

TEST(UdmPacketTest, RecycleBinEntriesUnpackNameAndPath) {
  Bytes wire;
  PutBinEntry(wire, 9, u"doc", 6, u"/a/doc");
  PutBinEntry(wire, 10, u"xy", 3, u"/p");
  PutBinEntry(wire, 11, u"z", 2, u"/z");
  UDM_FILEINFO_ITEM_DEL items[3];
  ASSERT_EQ(UnpackFileInfoDel(wire.data(), wire.size(), 3, items), 3);
  EXPECT_EQ(items[0].usr_fileno, 9u);
  EXPECT_EQ(items[0].delete_tm, 2000);
  EXPECT_EQ(items[0].up_ok_flag, 1);
  EXPECT_EQ(items[0].reserved2, 0xA2u);
  EXPECT_EQ(GetWideText(items[0].name), u"doc");
  EXPECT_EQ(GetWideText(items[0].full_path), u"/a/doc");
  EXPECT_EQ(items[1].usr_fileno, 10u);
  EXPECT_EQ(GetWideText(items[1].full_path), u"/p");
  EXPECT_EQ(items[2].usr_fileno, 11u);  // found after the odd entry's stated length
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
    cases.push_back({"more entries than bytes", wire, 2});
    wire.pop_back();
    cases.push_back({"name longer than the bytes left", wire, 1});
  }
  {
    Bytes wire;
    PutFolderEntry(wire, 9, std::u16string(260, u'n'), 520);
    cases.push_back({"name longer than the name field", wire, 1});
  }
  {
    Bytes wire;
    PutFixed(wire, 9, 5, 1, 0);
    cases.push_back({"no room for the name length", wire, 1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<UDM_FILEINFO_ITEM_NEW> items(c.count);
    EXPECT_EQ(UnpackFileInfoNew(c.wire.data(), c.wire.size(), c.count, items.data()), -1);
  }

  Bytes bin;
  PutBinEntry(bin, 9, u"doc", 6, u"/a/doc");
  bin.resize(bin.size() - 1);
  UDM_FILEINFO_ITEM_DEL item;
  EXPECT_EQ(UnpackFileInfoDel(bin.data(), bin.size(), 1, &item), -1);
  Bytes hugePath;
  PutBinEntry(hugePath, 9, u"d", 2, std::u16string(300, u'p'));
  EXPECT_EQ(UnpackFileInfoDel(hugePath.data(), hugePath.size(), 1, &item), -1);
}

}  // namespace
