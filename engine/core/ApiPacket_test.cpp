/*
 * Checks the packed command-channel records byte for byte against hand-written hex, and also the
 * trace names and the text field helpers. Each row of AllPackets() pairs a size and a list of
 * runs, hex strings placed at byte offsets, with a builder that fills the record; one test builds
 * the rows and compares size first, then content. The numbers in a row depend on each other:
 * attrlen is the packet size less the 16-byte header, and a request's check bytes change with its
 * code and attrlen, so they have to be edited together.
 */
#include "ApiPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/GoldenPacket.h"

namespace {

using golden::Bytes;
using golden::Join;
using golden::Runs;
using golden::SampleBinItem;
using golden::SampleBinItemRuns;
using golden::SampleItem;
using golden::SampleItemRuns;
using golden::ToBytes;
using golden::WithTail;
using Golden = golden::Packet;

// Value-initialises the record, so a field that a row does not set stays zero and needs no run.
// The default attrlen covers the fixed part alone; a packet with data behind it must pass a larger
// one.
template <typename Record>
Record Request(uint16_t code, uint32_t attrlen = BodyLength<Record>()) {
  Record record{};
  // The key 7 is the 07 that ends the header run in the request rows.
  record.head.SetRequest(code, 7, attrlen);
  record.auth.SetData("SN", "AU");
  return record;
}

// Works like Request() but without an auth block, so a reply's own fields start at offset 16 with
// ret. That stays 0, and has no run, unless the row sets it.
template <typename Record>
Record Reply(uint16_t code, uint32_t attrlen = BodyLength<Record>()) {
  Record record{};
  record.head.SetReply(code, 7, attrlen);
  return record;
}

// Hex digits of a value's bytes, least significant first.
std::string LittleEndianHex(uint32_t value, int bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < bytes; ++i, value >>= 8) {
    // The high digit comes first within a byte, the low byte first across bytes: 0x1002 with bytes
    // = 2 gives "0210".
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
    // The run starts at byte 1, so "20" is the version's high byte, followed by the two code bytes
    // and the key.
    const std::string head = "20" + LittleEndianHex(code, 2) + "07";
    // -902 is 0xFFFFFC7A in two's complement, hence 7afcffff at offset 16. A negative result makes
    // all four bytes of ret nonzero, so a narrower field would show.
    rows.push_back({name,
                    20,
                    {{1, head}, {8, "04"}, {16, "7afcffff"}},
                    golden::Build(Reply<API_PKT_RES>(code), [](auto& r) { r.ret = -902; })});
  }
  return rows;
}

// A signed request's runs: its header from byte 1 (the version's high byte, code and key 7), its
// attrlen and check, then its own fields.
Runs SignedRequest(const std::string& head, const std::string& attrlen, const std::string& check,
                   const Runs& fields = {}) {
  // In the rows below the check equals version xor code xor key xor attrlen. For NEGOTI_REQ that
  // is 0x2000 ^ 0xF001 ^ 7 ^ 0x01F4 = 0xD1F2, written f2d1. The auth block fills bytes 16 to 215,
  // so a request's own fields begin at offset 216.
  return golden::SignedRequest({{1, head}, {8, attrlen}, {12, check}}, fields);
}

// Every request and reply of the command channel.
std::vector<Golden> AllPackets() {
  // For rows whose record stays exactly as Request() or Reply() made it.
  const auto noFields = [](auto&) {};
  // The expected sizes, offsets and bytes are literals, not computed from the records, so a moved
  // field or a changed code shows up as a mismatch. Runs skip leading and trailing zero bytes of a
  // field, which is why some start in the middle of one.
  std::vector<Golden> packets = {
      {"NEGOTI_REQ", 516, SignedRequest("2001f007", "f401", "f2d1", {{216, "544b"}, {316, "617c317c627c32"}}),
       golden::Build(Request<API_PKT_NEGOTI_REQ>(API_NEGOTI_REQ),
                     [](auto& r) {
                       PutText(r.ticket, "TK");
                       // The 100-byte ticket starts at 216, which puts this field at 316.
                       PutText(r.server_info, "a|1|b|2");
                     })},
      {"FILSEL_REQ", 752,
       SignedRequest("2002f007", "e002", "e5d2", {{216, "01"}, {220, "887766554433221114"}, {232, "610062"}}),
       golden::Build(Request<API_PKT_FILSEL_REQ>(API_FILSEL_REQ),
                     [](auto& r) {
                       r.has_next = 1;
                       r.p_no = 0x1122334455667788ull;
                       // limit sits at 228, right behind the eight bytes of p_no, so the run from
                       // 220 covers both and ends in 14, which is 20 in hex.
                       r.limit = 20;
                       PutWideText(r.name_next, u"ab");
                     })},
      {"FILINS_REQ", 748, SignedRequest("2003f007", "dc02", "d8d2", {{216, "05"}, {224, "6e"}, {744, "02"}}),
       golden::Build(Request<API_PKT_FILINS_REQ>(API_FILINS_REQ),
                     [](auto& r) {
                       r.p_no = 5;
                       PutWideText(r.name, u"n");
                       // name takes 520 bytes from 224, so type lies at 744.
                       r.type = 2;
                     })},
      {"FILOPN_REQ", 236, SignedRequest("2004f007", "dc", "dfd0", {{216, "09"}, {224, "01"}, {230, "01"}}),
       golden::Build(Request<API_PKT_FILOPN_REQ>(API_FILOPN_REQ),
                     [](auto& r) {
                       r.usr_fileno = 9;
                       r.write_mode = 1;
                       // file_size starts at 228; the two low bytes of 0x10000 are zero, so its
                       // run starts at 230.
                       r.file_size = 0x10000;
                     })},
      {"FILCLS_REQ", 228, SignedRequest("2005f007", "d4", "d6d0", {{216, "09"}, {224, "01"}}),
       golden::Build(Request<API_PKT_FILCLS_REQ>(API_FILCLS_REQ),
                     [](auto& r) {
                       r.usr_fileno = 9;
                       r.up_ok_flag = 1;
                     })},
      {"FILMOV_REQ", 232, SignedRequest("2006f007", "d8", "d9d0", {{216, "09"}, {224, "05"}}),
       golden::Build(Request<API_PKT_FILMOV_REQ>(API_FILMOV_REQ),
                     [](auto& r) {
                       r.usr_fileno = 9;
                       r.p_no = 5;
                     })},
      {"FILRNM_REQ", 744, SignedRequest("2007f007", "d802", "d8d2", {{216, "09"}, {224, "72"}}),
       golden::Build(Request<API_PKT_FILRNM_REQ>(API_FILRNM_REQ),
                     [](auto& r) {
                       r.usr_fileno = 9;
                       PutWideText(r.name, u"r");
                     })},
      {"FILMTM_REQ", 228, SignedRequest("2008f007", "d4", "dbd0", {{216, "09"}, {225, "105e5f"}}),
       golden::Build(Request<API_PKT_FILMTM_REQ>(API_FILMTM_REQ),
                     [](auto& r) {
                       r.usr_fileno = 9;
                       // The lowest byte is zero, so the run starts at 225, one byte into the
                       // field.
                       r.modify_tm = 0x5F5E1000;
                     })},
      {"FILRED_REQ", 236, SignedRequest("2009f007", "dc", "d2d0", {{216, "09"}, {226, "01"}, {234, "01"}}),
       golden::Build(Request<API_PKT_FILRED_REQ>(API_FILRED_REQ),
                     [](auto& r) {
                       r.usr_fileno = 9;
                       // pos starts at 224 and block_size at 232; 65536 has its only nonzero byte
                       // at index 2, which gives the runs at 226 and 234.
                       r.pos = 65536;
                       r.block_size = 65536;
                     })},
      {"FILWRI_REQ", 239, SignedRequest("200af007", "df", "d2d0", {{216, "09"}, {232, "03"}, {236, "78797a"}}),
       [] {
         // attrlen counts the data as well: 220 + 3 = 223, or 0xDF. block_size holds the data
         // length alone, and the data starts at 236.
         auto r = Request<API_PKT_FILWRI_REQ>(API_FILWRI_REQ, BodyLength<API_PKT_FILWRI_REQ>() + 3);
         r.usr_fileno = 9;
         r.block_size = 3;
         return WithTail(r, {'x', 'y', 'z'});
       }},
      {"FILDEL_REQ", 744, SignedRequest("200bf007", "d802", "d4d2", {{216, "09"}, {224, "2f0061"}}),
       golden::Build(Request<API_PKT_FILDEL_REQ>(API_FILDEL_REQ),
                     [](auto& r) {
                       r.usr_fileno = 9;
                       PutWideText(r.full_path, u"/a");
                     })},
      {"FILDST_REQ", 224, SignedRequest("200cf007", "d0", "dbd0", {{216, "09"}}),
       golden::Build(Request<API_PKT_FILDST_REQ>(API_FILDST_REQ), [](auto& r) { r.usr_fileno = 9; })},
      {"RCLSEL_REQ", 232, SignedRequest("200df007", "d8", "d2d0", {{216, "01"}, {220, "32"}, {224, "09"}}),
       golden::Build(Request<API_PKT_RCLSEL_REQ>(API_RCLSEL_REQ),
                     [](auto& r) {
                       r.has_next = 1;
                       r.limit = 50;
                       r.usr_fileno_next = 9;
                     })},
      {"RCLDST_REQ", 224, SignedRequest("200ef007", "d0", "d9d0", {{216, "09"}}),
       golden::Build(Request<API_PKT_RCLDST_REQ>(API_RCLDST_REQ), [](auto& r) { r.usr_fileno = 9; })},
      {"RCLEMT_REQ", 217, SignedRequest("200ff007", "c9", "c1d0"),
       golden::Build(Request<API_PKT_RCLEMT_REQ>(API_RCLEMT_REQ), noFields)},
      {"RCLRCV_REQ", 232, SignedRequest("2010f007", "d8", "cfd0", {{216, "09"}, {224, "05"}}),
       golden::Build(Request<API_PKT_RCLRCV_REQ>(API_RCLRCV_REQ),
                     [](auto& r) {
                       r.usr_fileno = 9;
                       r.p_no = 5;
                     })},
      {"FSUSED_REQ", 217, SignedRequest("2011f007", "c9", "dfd0"),
       golden::Build(Request<API_PKT_FSUSED_REQ>(API_FSUSED_REQ), noFields)},
      {"LOGOUT_REQ", 324, SignedRequest("2012f007", "3401", "21d1", {{216, "544b"}}),
       golden::Build(Request<API_PKT_LOGOUT_REQ>(API_LOGOUT_REQ), [](auto& r) { PutText(r.ticket, "TK"); })},
      {"MAKPTH_REQ", 736, SignedRequest("2014f007", "d002", "c3d2", {{216, "2f0064"}}),
       golden::Build(Request<API_PKT_MAKPTH_REQ>(API_MAKPTH_REQ),
                     [](auto& r) { PutWideText(r.recover_path, u"/d"); })},
      {"NEGOTI_RES", 28, {{1, "20011007"}, {8, "0c"}, {20, "05"}},
       golden::Build(Reply<API_PKT_NEGOTI_RES>(API_NEGOTI_RES), [](auto& r) { r.p_no = 5; })},
      {"FILSEL_RES", 596, Join({{1, "20021007"}, {8, "4402"}, {20, "01"}, {24, "01"}}, SampleItemRuns(28, "6e")),
       [] {
         // The 12 bytes are ret, count and more; with one 568-byte entry attrlen is 580, or
         // 0x0244. The entry's runs therefore start at offset 28.
         auto r = Reply<API_PKT_SELECT_RES>(API_FILSEL_RES, 12 + 568);
         r.count = 1;
         r.more = 1;
         return WithTail(r, ToBytes(SampleItem<UDM_FILEINFO_ITEM_NEW>(u"n")));
       }},
      {"FILSEL_RES empty", 28, {{1, "20021007"}, {8, "0c"}},
       golden::Build(Reply<API_PKT_SELECT_RES>(API_FILSEL_RES), noFields)},
      {"FILINS_RES", 588, Join({{1, "20031007"}, {8, "3c02"}, {16, "90ffffff"}}, SampleItemRuns(20, "6e")),
       golden::Build(Reply<API_PKT_FILINS_RES>(API_FILINS_RES),
                     [](auto& r) {
                       // -112 is 0xFFFFFF90. The item follows ret directly, at offset 20, since
                       // this reply has no count or more.
                       r.ret = -112;
                       r.item = SampleItem<UDM_FILEINFO_ITEM_NEW>(u"n");
                     })},
      {"FILRED_RES", 27, {{1, "20091007"}, {8, "0b"}, {20, "03"}, {24, "78797a"}},
       [] {
         // The 8 bytes are ret and data_size; with three data bytes attrlen is 11, or 0x0B.
         auto r = Reply<API_PKT_FILRED_RES>(API_FILRED_RES, 8 + 3);
         r.data_size = 3;
         return WithTail(r, {'x', 'y', 'z'});
       }},
      {"FILRED_RES empty", 24, {{1, "20091007"}, {8, "08"}},
       golden::Build(Reply<API_PKT_FILRED_RES>(API_FILRED_RES), noFields)},
      {"RCLSEL_RES", 1120,
       Join({{1, "200d1007"}, {8, "5004"}, {20, "01"}}, SampleBinItemRuns(28, "6e", "2f0061002f006e")),
       [] {
         // A recycle bin entry takes 1092 bytes, so attrlen is 1104, or 0x0450. more stays 0 here
         // and has no run at 24.
         auto r = Reply<API_PKT_SELECT_RES>(API_RCLSEL_RES, 12 + 1092);
         r.count = 1;
         return WithTail(r, ToBytes(SampleBinItem(u"n", u"/a/n")));
       }},
      {"FSUSED_RES", 36, {{1, "20111007"}, {8, "14"}, {20, "64"}, {31, "40"}},
       golden::Build(Reply<API_PKT_FSUSED_RES>(API_FSUSED_RES),
                     [](auto& r) {
                       r.used_size = 100;
                       // capa_size starts at 28, and 0x40000000 has its only nonzero byte at index
                       // 3, so the run is at 31.
                       r.capa_size = 1ull << 30;
                     })},
      {"MAKPTH_RES", 28, {{1, "20141007"}, {8, "0c"}, {20, "06"}},
       golden::Build(Reply<API_PKT_MAKPTH_RES>(API_MAKPTH_RES), [](auto& r) { r.p_no = 6; })},
      {"stop notice", 17, {{1, "201510"}, {8, "01"}},
       [] {
         API_PKT_STOP_NOTICE r{};
         // Built without Reply(), which would set key 7: the notice has key 0, so its header run
         // ends after the code. Its body is a single zero byte with no result.
         r.head.SetReply(kApiStopNotice, 0, 1);
         return ToBytes(r);
       }},
  };
  // The returned vector lives until the loop ends, so its rows can be moved out.
  for (Golden& row : ResultOnlyReplies()) packets.push_back(std::move(row));
  return packets;
}

TEST(ApiPacketTest, EveryRequestAndReplyMatchesItsGoldenBytes) {
  for (const Golden& packet : AllPackets()) {
    SCOPED_TRACE(packet.name);
    Bytes built = packet.build();
    // A wrong size ends the whole test here, leaving later rows unchecked, while a content
    // mismatch below is recorded and the loop goes on. The trace above names the row in either
    // case.
    ASSERT_EQ(built.size(), packet.size);
    EXPECT_EQ(built, packet.Expected());
  }
}

TEST(ApiPacketTest, NamesOfCodesAndVersions) {
  // Codes are given as numbers rather than constants, so a constant that changes value fails here
  // too. The last three have no name and must give the padded placeholder.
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
  // The fill makes any byte that PutText leaves untouched visible.
  std::memset(narrow, 'x', sizeof narrow);
  PutText(narrow, "abcdef");
  // The explicit length keeps the terminator in the comparison; four chars hold three letters and
  // the zero.
  EXPECT_EQ(std::string(narrow, 4), std::string("abc\0", 4));
  // The shorter text goes over "abc", so a leftover b or c would show that the rest was not
  // cleared.
  PutText(narrow, "a");
  EXPECT_EQ(std::string(narrow, 4), std::string("a\0\0\0", 4));

  char16_t wide[kWideFieldUnits];
  // Longer than the field, so the cut happens: 259 units are kept and the last one, index 259, is
  // the terminator.
  std::u16string longName(300, u'w');
  PutWideText(wide, longName);
  EXPECT_EQ(GetWideText(wide), longName.substr(0, 259));
  EXPECT_EQ(wide[259], 0);
  PutWideText(wide, u"short");
  EXPECT_EQ(GetWideText(wide), u"short");
  // Index 5 is the terminator of "short"; index 6 held a 'w' from the long name.
  EXPECT_EQ(wide[6], 0);  // the rest of the field was cleared again
}

}  // namespace
