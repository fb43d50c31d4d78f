#include "ApiPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "GoldenPacket.h"

namespace {

using golden::Bytes;
using golden::ToBytes;
using golden::WithTail;
using Golden = golden::Packet;

template <typename Record>
Record Request(uint16_t code, uint32_t attrlen = BodyLength<Record>()) {
  Record record{};
  record.head.SetRequest(code, 7, attrlen);
  record.auth.SetData("SN", "AU");
  return record;
}

template <typename Record>
Record Reply(uint16_t code, uint32_t attrlen = BodyLength<Record>()) {
  Record record{};
  record.head.SetReply(code, 7, attrlen);
  return record;
}

UDM_FILEINFO_ITEM_NEW SampleEntry() {
  UDM_FILEINFO_ITEM_NEW item{};
  item.type = 2;
  item.usr_fileno = 9;
  item.p_no = 5;
  item.size = 3;
  item.reserved1 = 0xA1;
  item.modify_tm = 1000;
  item.second_tm = 1001;
  item.up_ok_flag = 1;
  item.reserved2 = 0xA2;
  PutWideText(item.name, u"n");
  return item;
}

UDM_FILEINFO_ITEM_DEL SampleDeletedEntry() {
  UDM_FILEINFO_ITEM_DEL item{};
  item.type = 2;
  item.usr_fileno = 9;
  item.p_no = 5;
  item.size = 3;
  item.reserved1 = 0xA1;
  item.modify_tm = 1000;
  item.second_tm = 1001;
  item.delete_tm = 2000;
  item.up_ok_flag = 1;
  item.reserved2 = 0xA2;
  PutWideText(item.name, u"n");
  PutWideText(item.full_path, u"/a/n");
  return item;
}

// Hex digits of a value's bytes, least significant first.
std::string LittleEndianHex(uint32_t value, int bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < bytes; ++i, value >>= 8) {
    hex += digits[(value >> 4) & 0xF];
    hex += digits[value & 0xF];
  }
  return hex;
}

// The replies that carry their result alone: 20 bytes, attrlen 4.
std::vector<Golden> ResultOnlyReplies() {
  const std::pair<const char*, uint16_t> replies[] = {
      {"FILOPN_RES", API_FILOPN_RES}, {"FILCLS_RES", API_FILCLS_RES}, {"FILMOV_RES", API_FILMOV_RES},
      {"FILRNM_RES", API_FILRNM_RES}, {"FILMTM_RES", API_FILMTM_RES}, {"FILWRI_RES", API_FILWRI_RES},
      {"FILDEL_RES", API_FILDEL_RES}, {"FILDST_RES", API_FILDST_RES}, {"RCLDST_RES", API_RCLDST_RES},
      {"RCLEMT_RES", API_RCLEMT_RES}, {"RCLRCV_RES", API_RCLRCV_RES}, {"LOGOUT_RES", API_LOGOUT_RES}};
  std::vector<Golden> rows;
  for (const auto& [name, code] : replies) {
    const std::string head = "20" + LittleEndianHex(code, 2) + "07";
    rows.push_back({name, 20, {{1, head}, {8, "04"}, {16, "7afcffff"}}, [code = code] {
                      auto r = Reply<API_PKT_RES>(code);
                      r.ret = -902;
                      return ToBytes(r);
                    }});
  }
  return rows;
}

// Every request and reply of the command channel.
std::vector<Golden> AllPackets() {
  std::vector<Golden> packets = {
      {"NEGOTI_REQ",
       516,
       {{1, "2001f007"},
        {8, "f401"},
        {12, "f2d1"},
        {16, "534e"},
        {176, "4155"},
        {216, "544b"},
        {316, "617c317c627c32"}},
       [] {
         auto r = Request<API_PKT_NEGOTI_REQ>(API_NEGOTI_REQ);
         PutText(r.ticket, "TK");
         PutText(r.server_info, "a|1|b|2");
         return ToBytes(r);
       }},
      {"FILSEL_REQ",
       752,
       {{1, "2002f007"},
        {8, "e002"},
        {12, "e5d2"},
        {16, "534e"},
        {176, "4155"},
        {216, "01"},
        {220, "887766554433221114"},
        {232, "610062"}},
       [] {
         auto r = Request<API_PKT_FILSEL_REQ>(API_FILSEL_REQ);
         r.has_next = 1;
         r.p_no = 0x1122334455667788ull;
         r.limit = 20;
         PutWideText(r.name_next, u"ab");
         return ToBytes(r);
       }},
      {"FILINS_REQ",
       748,
       {{1, "2003f007"},
        {8, "dc02"},
        {12, "d8d2"},
        {16, "534e"},
        {176, "4155"},
        {216, "05"},
        {224, "6e"},
        {744, "02"}},
       [] {
         auto r = Request<API_PKT_FILINS_REQ>(API_FILINS_REQ);
         r.p_no = 5;
         PutWideText(r.name, u"n");
         r.type = 2;
         return ToBytes(r);
       }},
      {"FILOPN_REQ",
       236,
       {{1, "2004f007"},
        {8, "dc"},
        {12, "dfd0"},
        {16, "534e"},
        {176, "4155"},
        {216, "09"},
        {224, "01"},
        {230, "01"}},
       [] {
         auto r = Request<API_PKT_FILOPN_REQ>(API_FILOPN_REQ);
         r.usr_fileno = 9;
         r.write_mode = 1;
         r.file_size = 0x10000;
         return ToBytes(r);
       }},
      {"FILCLS_REQ",
       228,
       {{1, "2005f007"}, {8, "d4"}, {12, "d6d0"}, {16, "534e"}, {176, "4155"}, {216, "09"}, {224, "01"}},
       [] {
         auto r = Request<API_PKT_FILCLS_REQ>(API_FILCLS_REQ);
         r.usr_fileno = 9;
         r.up_ok_flag = 1;
         return ToBytes(r);
       }},
      {"FILMOV_REQ",
       232,
       {{1, "2006f007"}, {8, "d8"}, {12, "d9d0"}, {16, "534e"}, {176, "4155"}, {216, "09"}, {224, "05"}},
       [] {
         auto r = Request<API_PKT_FILMOV_REQ>(API_FILMOV_REQ);
         r.usr_fileno = 9;
         r.p_no = 5;
         return ToBytes(r);
       }},
      {"FILRNM_REQ",
       744,
       {{1, "2007f007"}, {8, "d802"}, {12, "d8d2"}, {16, "534e"}, {176, "4155"}, {216, "09"}, {224, "72"}},
       [] {
         auto r = Request<API_PKT_FILRNM_REQ>(API_FILRNM_REQ);
         r.usr_fileno = 9;
         PutWideText(r.name, u"r");
         return ToBytes(r);
       }},
      {"FILMTM_REQ",
       228,
       {{1, "2008f007"}, {8, "d4"}, {12, "dbd0"}, {16, "534e"}, {176, "4155"}, {216, "09"}, {225, "105e5f"}},
       [] {
         auto r = Request<API_PKT_FILMTM_REQ>(API_FILMTM_REQ);
         r.usr_fileno = 9;
         r.modify_tm = 0x5F5E1000;
         return ToBytes(r);
       }},
      {"FILRED_REQ",
       236,
       {{1, "2009f007"},
        {8, "dc"},
        {12, "d2d0"},
        {16, "534e"},
        {176, "4155"},
        {216, "09"},
        {226, "01"},
        {234, "01"}},
       [] {
         auto r = Request<API_PKT_FILRED_REQ>(API_FILRED_REQ);
         r.usr_fileno = 9;
         r.pos = 65536;
         r.block_size = 65536;
         return ToBytes(r);
       }},
      {"FILWRI_REQ",
       239,
       {{1, "200af007"},
        {8, "df"},
        {12, "d2d0"},
        {16, "534e"},
        {176, "4155"},
        {216, "09"},
        {232, "03"},
        {236, "78797a"}},
       [] {
         auto r = Request<API_PKT_FILWRI_REQ>(API_FILWRI_REQ, BodyLength<API_PKT_FILWRI_REQ>() + 3);
         r.usr_fileno = 9;
         r.block_size = 3;
         return WithTail(r, {'x', 'y', 'z'});
       }},
      {"FILDEL_REQ",
       744,
       {{1, "200bf007"},
        {8, "d802"},
        {12, "d4d2"},
        {16, "534e"},
        {176, "4155"},
        {216, "09"},
        {224, "2f0061"}},
       [] {
         auto r = Request<API_PKT_FILDEL_REQ>(API_FILDEL_REQ);
         r.usr_fileno = 9;
         PutWideText(r.full_path, u"/a");
         return ToBytes(r);
       }},
      {"FILDST_REQ",
       224,
       {{1, "200cf007"}, {8, "d0"}, {12, "dbd0"}, {16, "534e"}, {176, "4155"}, {216, "09"}},
       [] {
         auto r = Request<API_PKT_FILDST_REQ>(API_FILDST_REQ);
         r.usr_fileno = 9;
         return ToBytes(r);
       }},
      {"RCLSEL_REQ",
       232,
       {{1, "200df007"},
        {8, "d8"},
        {12, "d2d0"},
        {16, "534e"},
        {176, "4155"},
        {216, "01"},
        {220, "32"},
        {224, "09"}},
       [] {
         auto r = Request<API_PKT_RCLSEL_REQ>(API_RCLSEL_REQ);
         r.has_next = 1;
         r.limit = 50;
         r.usr_fileno_next = 9;
         return ToBytes(r);
       }},
      {"RCLDST_REQ",
       224,
       {{1, "200ef007"}, {8, "d0"}, {12, "d9d0"}, {16, "534e"}, {176, "4155"}, {216, "09"}},
       [] {
         auto r = Request<API_PKT_RCLDST_REQ>(API_RCLDST_REQ);
         r.usr_fileno = 9;
         return ToBytes(r);
       }},
      {"RCLEMT_REQ",
       217,
       {{1, "200ff007"}, {8, "c9"}, {12, "c1d0"}, {16, "534e"}, {176, "4155"}},
       [] { return ToBytes(Request<API_PKT_RCLEMT_REQ>(API_RCLEMT_REQ)); }},
      {"RCLRCV_REQ",
       232,
       {{1, "2010f007"}, {8, "d8"}, {12, "cfd0"}, {16, "534e"}, {176, "4155"}, {216, "09"}, {224, "05"}},
       [] {
         auto r = Request<API_PKT_RCLRCV_REQ>(API_RCLRCV_REQ);
         r.usr_fileno = 9;
         r.p_no = 5;
         return ToBytes(r);
       }},
      {"FSUSED_REQ",
       217,
       {{1, "2011f007"}, {8, "c9"}, {12, "dfd0"}, {16, "534e"}, {176, "4155"}},
       [] { return ToBytes(Request<API_PKT_FSUSED_REQ>(API_FSUSED_REQ)); }},
      {"LOGOUT_REQ",
       324,
       {{1, "2012f007"}, {8, "3401"}, {12, "21d1"}, {16, "534e"}, {176, "4155"}, {216, "544b"}},
       [] {
         auto r = Request<API_PKT_LOGOUT_REQ>(API_LOGOUT_REQ);
         PutText(r.ticket, "TK");
         return ToBytes(r);
       }},
      {"MAKPTH_REQ",
       736,
       {{1, "2014f007"}, {8, "d002"}, {12, "c3d2"}, {16, "534e"}, {176, "4155"}, {216, "2f0064"}},
       [] {
         auto r = Request<API_PKT_MAKPTH_REQ>(API_MAKPTH_REQ);
         PutWideText(r.recover_path, u"/d");
         return ToBytes(r);
       }},
      {"NEGOTI_RES",
       28,
       {{1, "20011007"}, {8, "0c"}, {20, "05"}},
       [] {
         auto r = Reply<API_PKT_NEGOTI_RES>(API_NEGOTI_RES);
         r.p_no = 5;
         return ToBytes(r);
       }},
      {"FILSEL_RES",
       596,
       {{1, "20021007"},
        {8, "4402"},
        {20, "01"},
        {24, "01"},
        {28, "02"},
        {32, "09"},
        {40, "05"},
        {48, "03"},
        {56, "a1"},
        {60, "e803"},
        {64, "e903"},
        {68, "01"},
        {72, "a2"},
        {76, "6e"}},
       [] {
         auto r = Reply<API_PKT_SELECT_RES>(API_FILSEL_RES, 12 + 568);
         r.count = 1;
         r.more = 1;
         return WithTail(r, ToBytes(SampleEntry()));
       }},
      {"FILSEL_RES empty",
       28,
       {{1, "20021007"}, {8, "0c"}},
       [] { return ToBytes(Reply<API_PKT_SELECT_RES>(API_FILSEL_RES)); }},
      {"FILINS_RES",
       588,
       {{1, "20031007"},
        {8, "3c02"},
        {16, "90ffffff02"},
        {24, "09"},
        {32, "05"},
        {40, "03"},
        {48, "a1"},
        {52, "e803"},
        {56, "e903"},
        {60, "01"},
        {64, "a2"},
        {68, "6e"}},
       [] {
         auto r = Reply<API_PKT_FILINS_RES>(API_FILINS_RES);
         r.ret = -112;
         r.item = SampleEntry();
         return ToBytes(r);
       }},
      {"FILRED_RES",
       27,
       {{1, "20091007"}, {8, "0b"}, {20, "03"}, {24, "78797a"}},
       [] {
         auto r = Reply<API_PKT_FILRED_RES>(API_FILRED_RES, 8 + 3);
         r.data_size = 3;
         return WithTail(r, {'x', 'y', 'z'});
       }},
      {"FILRED_RES empty",
       24,
       {{1, "20091007"}, {8, "08"}},
       [] { return ToBytes(Reply<API_PKT_FILRED_RES>(API_FILRED_RES)); }},
      {"RCLSEL_RES",
       1120,
       {{1, "200d1007"},
        {8, "5004"},
        {20, "01"},
        {28, "02"},
        {32, "09"},
        {40, "05"},
        {48, "03"},
        {56, "a1"},
        {60, "e803"},
        {64, "e903"},
        {68, "d007"},
        {72, "01"},
        {76, "a2"},
        {80, "6e"},
        {600, "2f0061002f006e"}},
       [] {
         auto r = Reply<API_PKT_SELECT_RES>(API_RCLSEL_RES, 12 + 1092);
         r.count = 1;
         return WithTail(r, ToBytes(SampleDeletedEntry()));
       }},
      {"FSUSED_RES",
       36,
       {{1, "20111007"}, {8, "14"}, {20, "64"}, {31, "40"}},
       [] {
         auto r = Reply<API_PKT_FSUSED_RES>(API_FSUSED_RES);
         r.used_size = 100;
         r.capa_size = 1ull << 30;
         return ToBytes(r);
       }},
      {"MAKPTH_RES",
       28,
       {{1, "20141007"}, {8, "0c"}, {20, "06"}},
       [] {
         auto r = Reply<API_PKT_MAKPTH_RES>(API_MAKPTH_RES);
         r.p_no = 6;
         return ToBytes(r);
       }},
      {"stop notice",
       17,
       {{1, "201510"}, {8, "01"}},
       [] {
         API_PKT_STOP_NOTICE r{};
         r.head.SetReply(kApiStopNotice, 0, 1);
         return ToBytes(r);
       }},
  };
  for (Golden& row : ResultOnlyReplies()) packets.push_back(std::move(row));
  return packets;
}

TEST(ApiPacketTest, EveryRequestAndReplyMatchesItsGoldenBytes) {
  for (const Golden& packet : AllPackets()) {
    SCOPED_TRACE(packet.name);
    Bytes built = packet.build();
    ASSERT_EQ(built.size(), packet.size);
    EXPECT_EQ(built, packet.Expected());
  }
}

TEST(ApiPacketTest, NamesOfCodesAndVersions) {
  const std::vector<std::pair<uint16_t, std::string>> codes = {
      {0xF001, "NEGOTI_REQ"}, {0xF013, "RFRESH_REQ"}, {0xF014, "MAKPTH_REQ"},
      {0x00B1, "LDBSET_REQ"}, {0x1002, "FILSEL_RES"}, {0x1013, "RFRESH_RES"},
      {0x1015, "UNKNOWN_  "}, {0x00D1, "UNKNOWN_  "}, {0x1234, "UNKNOWN_  "}};
  for (const auto& [code, name] : codes) EXPECT_EQ(GetCodeString(code), name) << std::hex << code;
  const std::vector<std::pair<uint16_t, std::string>> versions = {{16, "UDM"},   {17, "DRD"},   {257, "NEW"},
                                                                  {4102, "UFR"}, {8192, "API"}, {0, "UNK"}};
  for (const auto& [version, name] : versions) EXPECT_EQ(GetVersionString(version), name);
}

TEST(PacketTextTest, FieldsAreCutTerminatedAndZeroFilled) {
  char narrow[4];
  std::memset(narrow, 'x', sizeof narrow);
  PutText(narrow, "abcdef");
  EXPECT_EQ(std::string(narrow, 4), std::string("abc\0", 4));
  PutText(narrow, "a");
  EXPECT_EQ(std::string(narrow, 4), std::string("a\0\0\0", 4));

  char16_t wide[kWideFieldUnits];
  std::u16string longName(300, u'w');
  PutWideText(wide, longName);
  EXPECT_EQ(GetWideText(wide), longName.substr(0, 259));
  EXPECT_EQ(wide[259], 0);
  PutWideText(wide, u"short");
  EXPECT_EQ(GetWideText(wide), u"short");
  EXPECT_EQ(wide[6], 0);  // the rest of the field was cleared again
}

}  // namespace
