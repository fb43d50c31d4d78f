/*
 * Runs the calls of CVentrixAPI against a fake engine on the command port and compares two things
 * byte by byte: the request packet that arrives and the record the caller gets back. A test first
 * stores a reply body with ReplyWith, then makes a call; the engine's handler records the request
 * and answers with that body, and LastRequest hands the request to the checks. Cases supplies the
 * table for the main test, while further tests cover replies whose counts do not match their
 * content, and the library's log. The handler and the test body share replyBody and requests under
 * one mutex.
 */
#include "CVentrixAPI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ByteCoding.h"
#include "LogLines.h"
#include "TestEnvironment.h"
#include "testsupport/FakeEngine.h"

namespace ventrix_api {
namespace {

using testing::FakeEngine;
using testing::Packet;
using testing::ReplyTo;
using testing::RetBody;

// Lower-case hex, two digits a byte, so that a mismatch prints readably: "TK" gives "544b". The
// loop variable is unsigned because a signed char of 0x80 or more would give a negative index into
// digits.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Builds the long runs of the table: Repeat("7800", 259) is the hex of 259 UTF-16 units of 'x',
// 518 bytes.
std::string Repeat(const std::string& part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

// The bytes of a packet: its size and its runs of non-zero bytes, at packet offsets.
std::string Expected(std::size_t size, const std::vector<std::pair<std::size_t, std::string>>& runs) {
  // Starts from zeros, so a stray non-zero byte outside the runs makes the comparison fail.
  // Neither the offsets nor the hex length are checked: a run must lie within size and have an
  // even number of digits.
  std::string out(size, '\0');
  // Two digits make one byte: the run {216, "544b"} sets byte 216 to 0x54 and byte 217 to 0x4b.
  for (const auto& [offset, hex] : runs)
    for (std::size_t i = 0; i < hex.size(); i += 2)
      out[offset + i / 2] = static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A listing entry with a distinct value in nearly every field, so that a shifted or swapped field
// shows in the byte comparison. The braces zero the item first, which keeps the units of name
// after the text at zero.
UDM_FILEINFO_ITEM_NEW SampleEntry() {
  UDM_FILEINFO_ITEM_NEW item{};
  item.type = 2;
  item.usr_fileno = 9;
  item.p_no = 5;
  item.size = 262144 + 10;
  item.reserved1 = 0xA1;
  item.modify_tm = 1000;
  item.second_tm = 1001;
  item.up_ok_flag = 1;
  item.reserved2 = 0xA2;
  CopyWideField(item.name, kWideFieldUnits, u"n.bin", 5);
  return item;
}

// The recycle bin's counterpart of SampleEntry, with a delete time and a full path. The lengths
// given to CopyWideField count units without the terminator: u"/Sync/n" has 7.
UDM_FILEINFO_ITEM_DEL SampleDeletedEntry() {
  UDM_FILEINFO_ITEM_DEL item{};
  item.type = 2;
  item.usr_fileno = 9;
  item.delete_tm = 2000;
  item.up_ok_flag = 1;
  CopyWideField(item.name, kWideFieldUnits, u"n", 1);
  CopyWideField(item.full_path, kWideFieldUnits, u"/Sync/n", 7);
  return item;
}

// Ret, count and more of a listing reply, then its entries.
template <typename Entry>
std::string ListingBody(int32_t count, int32_t more, const std::vector<Entry>& entries) {
  // count and more are written as given and not derived from entries, so a test can build a reply
  // that announces 5 entries and carries 1.
  std::string body = RetBody(0) + FixedBytes(count) + FixedBytes(more);
  for (const Entry& entry : entries) body += FixedBytes(entry);
  return body;
}

// The fake engine answers each request with the reply body the test set last.
class VentrixApiTest : public ::testing::Test {
 protected:
  // Runs before each test. The engine has to listen before the API object starts, and a failed
  // assertion here ends the setup, so the test body does not run without a connection.
  void SetUp() override {
    engine = std::make_unique<FakeEngine>(kEnginePort, [this](FakeEngine& fake, const Packet& request) {
      std::string reply;
      {
        // The request is stored before the reply goes out, so a call that has returned with its
        // reply finds its own request last in requests. The lock covers only the shared members
        // and is released before Send.
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(request);
        reply = replyBody;
      }
      fake.Send(ReplyTo(request, reply));
    });
    // The port is fixed by the protocol, so a real engine or another test run on this machine
    // makes the setup fail here.
    ASSERT_TRUE(engine->IsListening()) << "the command port 30101 is in use";
    api = std::make_unique<CVentrixAPI>(nullptr);
    ASSERT_EQ(api->Start(), 0);
  }

  // Has to come before the call it is meant for. The body stays in place until the next ReplyWith,
  // so later requests get the same answer.
  void ReplyWith(std::string body) {
    std::lock_guard<std::mutex> lock(mutex);
    replyBody = std::move(body);
  }
  // Returns a copy, which stays valid when the handler appends further requests. At least one
  // request must have been recorded, as back() on an empty vector is undefined.
  Packet LastRequest() {
    std::lock_guard<std::mutex> lock(mutex);
    return requests.back();
  }

  // Declared first, so it is set up before the API object exists and torn down after it. The log
  // test reads the library's log below its dataHome.
  kc::testing::TempHome home;
  std::unique_ptr<FakeEngine> engine;
  std::unique_ptr<CVentrixAPI> api;
  std::mutex mutex;
  std::string replyBody;
  std::vector<Packet> requests;
};

using Record = std::vector<unsigned char>;

// One API call made on a record of its own type, seen as bytes.
struct Invocation {
  // Bytes to allocate for the record, taken from the call's own result type.
  std::size_t recordSize;
  std::function<int(CVentrixAPI&, unsigned char*)> call;
};

// Hides the record type, so that calls with different result types fit in one table. Result has to
// be named at the call, since it cannot be deduced from a lambda; the lambda's auto* parameter
// then becomes Result*.
template <typename Result>
Invocation On(std::function<int(CVentrixAPI&, Result*)> call) {
  return {sizeof(Result), [call](CVentrixAPI& api, unsigned char* record) {
            return call(api, reinterpret_cast<Result*>(record));
          }};
}

// One row of the table. requestSize includes the 16 header bytes, whereas replyBody starts after
// the header, with ret.
struct CallCase {
  const char* name;
  Invocation invocation;
  uint16_t code;
  std::size_t requestSize;
  std::vector<std::pair<std::size_t, std::string>> runs;  // at packet offsets, snack and auth aside
  std::string replyBody;
};

const std::string kData = "abc";
// Longer than the 65,536 data bytes that one write request carries.
const std::string kBigData(70000, 'd');
// Longer than the name field of an insert request, which spans offsets 224 to 744: 520 bytes or
// 260 units.
const std::u16string kLongName(300, u'x');

const unsigned char* DataOf(const std::string& data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

// The fields specific to a call start at packet offset 216, after snack at 16 and auth at 176.
// Runs list only non-zero bytes of little-endian fields, so a run may start inside a field: in
// "open" the file size 0x10000 occupies 228 to 235 and only its third byte is set, hence {230,
// "01"}. In the listings a first page leaves the four bytes at 216 zero and a next page sets them
// to 1.
std::vector<CallCase> Cases() {
  const std::string entry = FixedBytes(SampleEntry());
  return {
      {"login",
       On<API_PKT_NEGOTI_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_ServiceLogin("SN", "AU", "TK", "a|1|b|2", r); }),
       0xF001,
       516,
       {{216, "544b"}, {316, "617c317c627c32"}},
       RetBody(0) + FixedBytes(uint64_t{0x1122334455667788})},
      {"select, next page",
       On<API_PKT_FILSEL_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_FileSelect("SN", "AU", 5, 50, u"n", 1, r); }),
       0xF002,
       752,
       {{216, "01"}, {220, "05"}, {228, "32"}, {232, "6e00"}},
       ListingBody(1, 1, std::vector{SampleEntry()})},
      {"select, first page",
       On<API_PKT_FILSEL_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_FileSelect("SN", "AU", 5, 50, u"", 0, r); }),
       0xF002,
       752,
       {{220, "05"}, {228, "32"}},
       ListingBody<UDM_FILEINFO_ITEM_NEW>(0, 0, {})},
      {"insert",
       On<API_PKT_FILINS_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_FileInsert("SN", "AU", 5, u"ab", 2, 2, r); }),
       0xF003,
       748,
       {{216, "05"}, {224, "61006200"}, {744, "02"}},
       RetBody(0) + entry},
      {"insert, name of 300 units",
       On<API_PKT_FILINS_RES_DATA>([](CVentrixAPI& a, auto* r) {
         // Only 259 of the 300 units are expected in the packet: the field's last unit stays zero
         // as the terminator, and the type at 744 is not overwritten.
         return a.API_FileInsert("SN", "AU", 5, kLongName.c_str(), kLongName.size(), 1, r);
       }),
       0xF003,
       748,
       {{216, "05"}, {224, Repeat("7800", 259)}, {744, "01"}},
       RetBody(-931)},
      {"open",
       On<API_PKT_FILOPN_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_FileOpen("SN", "AU", 9, 1, 0x10000, r); }),
       0xF004,
       236,
       {{216, "09"}, {224, "01"}, {230, "01"}},
       RetBody(0)},
      {"close",
       On<API_PKT_FILCLS_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_FileClose("SN", "AU", 9, 1, r); }),
       0xF005,
       228,
       {{216, "09"}, {224, "01"}},
       RetBody(-902)},
      {"move",
       On<API_PKT_FILMOV_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_FileMove("SN", "AU", 9, 7, r); }),
       0xF006,
       232,
       {{216, "09"}, {224, "07"}},
       RetBody(0)},
      {"rename",
       On<API_PKT_FILRNM_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_FileRename("SN", "AU", 9, u"n", 1, r); }),
       0xF007,
       744,
       {{216, "09"}, {224, "6e00"}},
       RetBody(0)},
      {"modification time",
       On<API_PKT_FILMTM_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_SetModifyTime("SN", "AU", 9, 1000, r); }),
       0xF008,
       228,
       {{216, "09"}, {224, "e803"}},
       RetBody(0)},
      {"read",
       On<API_PKT_FILRED_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_FileRead("SN", "AU", 9, 0x20000, 65536, r); }),
       0xF009,
       236,
       {{216, "09"}, {226, "02"}, {234, "01"}},
       RetBody(0) + FixedBytes(uint32_t{3}) + "xyz"},
      {"read of 0 bytes",
       On<API_PKT_FILRED_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_FileRead("SN", "AU", 9, 0, 0, r); }),
       0xF009,
       236,
       {{216, "09"}},
       RetBody(0) + FixedBytes(uint32_t{0})},
      {"write",
       On<API_PKT_FILWRI_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_FileWrite("SN", "AU", 9, 0, 3, DataOf(kData), r); }),
       0xF00A,
       239,
       {{216, "09"}, {232, "03"}, {236, "616263"}},
       RetBody(0)},
      {"write of 70,000 bytes",
       On<API_PKT_FILWRI_RES_DATA>([](CVentrixAPI& a, auto* r) {
         // The size field keeps the 70,000 asked for, 0x11170 or "701101" in little-endian order,
         // while the data stops at 65,536 bytes. The packet is therefore 236 + 65536 = 65772 bytes
         // long.
         return a.API_FileWrite("SN", "AU", 9, 0, 70000, DataOf(kBigData), r);
       }),
       0xF00A,
       236 + 65536,
       {{216, "09"}, {232, "701101"}, {236, Repeat("64", 65536)}},
       RetBody(-902)},
      {"delete",
       On<API_PKT_FILDEL_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_FileDelete("SN", "AU", 9, u"/a/n", 4, r); }),
       0xF00B,
       744,
       {{216, "09"}, {224, "2f0061002f006e00"}},
       RetBody(0)},
      {"destroy",
       On<API_PKT_FILDST_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_FileDestroy("SN", "AU", 9, r); }),
       0xF00C,
       224,
       {{216, "09"}},
       RetBody(0)},
      {"recycle bin, first page",
       On<API_PKT_RCLSEL_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_RecycleBinSelect("SN", "AU", 50, 0, r); }),
       0xF00D,
       232,
       {{220, "32"}},
       ListingBody(1, 0, std::vector{SampleDeletedEntry()})},
      {"recycle bin, next page",
       On<API_PKT_RCLSEL_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_RecycleBinSelect("SN", "AU", 50, 77, r); }),
       0xF00D,
       232,
       {{216, "01"}, {220, "32"}, {224, "4d"}},
       ListingBody<UDM_FILEINFO_ITEM_DEL>(0, 0, {})},
      {"recycle bin destroy",
       On<API_PKT_RCLDST_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_RecycleBinDestroy("SN", "AU", 9, r); }),
       0xF00E,
       224,
       {{216, "09"}},
       RetBody(0)},
      {"recycle bin empty",
       On<API_PKT_RCLEMT_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_RecycleBinEmpty("SN", "AU", r); }),
       0xF00F,
       217,
       {},
       RetBody(0)},
      {"recycle bin recover",
       On<API_PKT_RCLRCV_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_RecycleBinRecover("SN", "AU", 9, 7, r); }),
       0xF010,
       232,
       {{216, "09"}, {224, "07"}},
       RetBody(0)},
      {"used capacity",
       On<API_PKT_FSUSED_RES_DATA>([](CVentrixAPI& a, auto* r) { return a.API_GetUsedCapa("SN", "AU", r); }),
       0xF011,
       217,
       {},
       RetBody(0) + FixedBytes(uint64_t{100}) + FixedBytes(uint64_t{1000})},
      {"logout",
       On<API_PKT_LOGOUT_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_ServiceLogout("SN", "AU", "TK", r); }),
       0xF012,
       324,
       {{216, "544b"}},
       RetBody(-101)},
      {"recover path",
       On<API_PKT_MAKPTH_RES_DATA>(
           [](CVentrixAPI& a, auto* r) { return a.API_MakeRecoverPath("SN", "AU", u"/Sync", 5, r); }),
       0xF014,
       736,
       {{216, "2f00530079006e006300"}},
       RetBody(0) + FixedBytes(uint64_t{42})},
  };
}

// Takes each row through a full round trip: header, request body, record and return value. One
// connection serves all rows, and SCOPED_TRACE names the row in a failure.
TEST_F(VentrixApiTest, EveryCallSendsItsRequestAndCopiesItsReplyIntoTheRecord) {
  for (const CallCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    ReplyWith(c.replyBody);
    // Filled with 0xEE, so bytes that the call neither copies nor clears stand out against the
    // zeros expected after the reply.
    Record record(c.invocation.recordSize, 0xEE);
    const int result = c.invocation.call(*api, record.data());

    const Packet request = LastRequest();
    const API_PKT head = request.head();
    EXPECT_EQ(head.version, 0x2000);
    EXPECT_EQ(head.code, c.code);
    // attrlen leaves out the header: the login packet of 516 bytes announces 500.
    EXPECT_EQ(head.attrlen, c.requestSize - 16);
    // The sequence number is chosen by the API object, so the check value is recomputed from the
    // callbackid and attrlen received.
    EXPECT_EQ(head.checkcrc, 0x2000u ^ c.code ^ head.callbackid ^ head.attrlen);
    // "SN" and "AU", which every row passes as snack and auth, are added here and not repeated in
    // the table.
    std::vector<std::pair<std::size_t, std::string>> runs = {{16, "534e"}, {176, "4155"}};
    runs.insert(runs.end(), c.runs.begin(), c.runs.end());
    EXPECT_EQ(Hex(request.body()), Hex(Expected(c.requestSize, runs).substr(16)));

    // The record must equal the reply body followed by zeros up to its size. The copy is
    // unchecked, so a row's reply body may not be longer than its record.
    Record expected(c.invocation.recordSize, 0);
    std::memcpy(expected.data(), c.replyBody.data(), c.replyBody.size());
    EXPECT_EQ(Hex(std::string(record.begin(), record.end())),
              Hex(std::string(expected.begin(), expected.end())));
    // ret is the first four bytes of the body, and the call must return the same value as it
    // leaves in the record.
    int32_t ret;
    std::memcpy(&ret, c.replyBody.data(), sizeof ret);
    EXPECT_EQ(result, ret);
  }
}

// A caller walks the record by its count or data_size, so these must be cut to what really arrived
// and to what fits: 5 announced with 1 carried gives 1, -3 gives 0, and 116 carried gives 115, the
// record's capacity.
TEST_F(VentrixApiTest, RecordsNeverClaimMoreThanTheyHoldOrTheReplyCarried) {
  struct Case {
    const char* name;
    std::string replyBody;
    int32_t count;
  };
  // n equal entries; entries(0) gives a reply that ends after more.
  const auto entries = [](std::size_t n) { return std::vector<UDM_FILEINFO_ITEM_NEW>(n, SampleEntry()); };
  for (const Case& c : {Case{"count above the entries carried", ListingBody(5, 1, entries(1)), 1},
                        Case{"negative count", ListingBody(-3, 0, entries(0)), 0},
                        Case{"more entries than the record holds", ListingBody(116, 1, entries(116)), 115}}) {
    SCOPED_TRACE(c.name);
    ReplyWith(c.replyBody);
    auto record = std::make_unique<API_PKT_FILSEL_RES_DATA>();
    EXPECT_EQ(api->API_FileSelect("SN", "AU", 5, 50, nullptr, 0, record.get()), 0);
    EXPECT_EQ(record->count, c.count);
  }

  // The same rule for a read: the reply announces 70,000 bytes but carries three, so data_size
  // must be 3.
  ReplyWith(RetBody(0) + FixedBytes(uint32_t{70000}) + "xyz");
  auto read = std::make_unique<API_PKT_FILRED_RES_DATA>();
  EXPECT_EQ(api->API_FileRead("SN", "AU", 9, 0, 65536, read.get()), 0);
  EXPECT_EQ(read->data_size, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read->data), 3), "xyz");
}

// The start line comes from the Start call in SetUp. Only line endings are compared, so whatever
// precedes the text in a line does not matter.
TEST_F(VentrixApiTest, StartWritesTheLibraryLog) {
  // Stopped before the file is read, as the stop line is expected in it too.
  api->Stop();
  const std::filesystem::path log = home.dataHome() / "kestrumcloud/ANALYSIS/_API_ANALYSIS.0";
  const std::vector<std::string> lines = testing::DecodedLogLines(log);
  EXPECT_TRUE(testing::HasLineEndingWith(lines, ": VentrixAPI Start..")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(testing::HasLineEndingWith(lines, ": VentrixAPI Stop.."));
}

}  // namespace
}  // namespace ventrix_api
