// The command channel end to end: a raw TCP client on the engine's command port, the engine in
// this process and the fake service behind it.
#include "CCmdSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ApiPacket.h"
#include "ByteCoding.h"
#include "CCmdConnection.h"
#include "CDllInterface.h"
#include "CMD5.h"
#include "CUtility.h"
#include "EngineResult.h"
#include "FakeCloud.h"
#include "ProcessThreads.h"
#include "TestEnvironment.h"
#include "Tokens.h"
#include "testsupport/LoopbackListener.h"
#include "testsupport/OtherUserProcess.h"

namespace {

using kc::testing::ConnectToLoopback;
using kc::testing::LoopbackConnection;
using kc::testing::OtherUserProcess;
using kc::testing::WaitUntil;

// The port comes from the engine's own constant, so the client here and the listener in
// CDllInterface cannot drift apart.
constexpr uint16_t kCommandPort = CDllInterface::kCommandPort;
constexpr const char* kTicket = "TK-command";
constexpr uint64_t kRoot = fakecloud::AccountModel::kRootFolder;

template <typename Record>
std::string BytesOf(const Record& record) {
  // The bytes are the object's memory as it stands, so the record's layout is the wire format.
  // Record must be a trivially copyable struct, without pointers or strings; any padding in it
  // would be sent too.
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

std::string Num(unsigned long long value) { return std::to_string(value); }

std::u16string NameOf(const UDM_FILEINFO_ITEM_NEW& item) { return GetWideText(item.name); }

// A packet as received: head is a decoded copy of the first 16 bytes, while packet keeps them as
// well. Offsets passed to At therefore count from the start of the header, and the first body
// field, the result, lies at 16. A reply that never came has an empty packet and a zeroed head, so
// a check of its code fails first.
struct Reply {
  API_PKT head{};
  std::string packet;  // header and body

  int32_t ret() const { return GetFixed<int32_t>(packet, 16); }
  template <typename T>
  T At(std::size_t offset) const {
    return GetFixed<T>(packet, offset);
  }
  // The folder entries of a listing page.
  std::vector<UDM_FILEINFO_ITEM_NEW> Items() const {
    std::vector<UDM_FILEINFO_ITEM_NEW> items;
    // A page holds its result at 16, the entry count at 20, the more-to-follow flag at 24 and the
    // entries from 28 on. With entries of 568 bytes, the second one starts at 28 + 568 = 596.
    for (int i = 0; i < At<int32_t>(20); ++i)
      items.push_back(At<UDM_FILEINFO_ITEM_NEW>(28 + i * sizeof(UDM_FILEINFO_ITEM_NEW)));
    return items;
  }
};

// A client of the command channel that signs its requests as the client API library does.
class CommandClient {
 public:
  // The snack and the account code are the two values that every signature starts with. They have
  // to belong to the account that the engine negotiates with, or the requests are refused.
  CommandClient(std::string snack, uint32_t code) : m_snack(std::move(snack)), m_code(code) {}

  bool Connect() {
    m_connection = ConnectToLoopback(kCommandPort);
    return m_connection.IsOpen();
  }
  // A connection whose receive window stays small, so that the replies it does not read soon
  // fill what the kernel holds for it.
  bool ConnectWithSmallWindow() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The size has to be set before the connect, because TCP agrees on the scale of the receive
    // window during the handshake. Set later, it would not hold the window down reliably.
    const int size = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kCommandPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The descriptor is handed over before the connect, so m_connection holds it whether the
    // connect succeeds or not, and the result below only tells the caller which it was.
    m_connection = LoopbackConnection(fd);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  const std::string& Snack() const { return m_snack; }
  LoopbackConnection& Connection() { return m_connection; }
  void UseSnack(const std::string& snack) { m_snack = snack; }

  // A request record of its code with the header, the snack and the signature over the fields
  // (and the data, which follows the record) filled in.
  template <typename Request>
  Request Make(uint16_t code, const std::string& fields, const std::string& data = "") {
    // Value initialisation matters: a field that the caller does not set goes out as 0, and
    // several tests count on that.
    Request request{};
    // The announced length is the body without the 16 header bytes but with the trailing data, so
    // a block appended after the record is still part of this packet. The callback id rises with
    // each request made, not sent: the first is 101, and a request built and never sent uses one
    // up too.
    request.head.SetRequest(code, ++m_callbackid, static_cast<uint32_t>(sizeof request - 16 + data.size()));
    PutText(request.auth.snack, m_snack.c_str());
    // The signature covers the snack the client holds now. A test that overwrites auth.snack in
    // the finished record therefore leaves a signature made with the old snack.
    PutText(request.auth.auth, Sign(fields, data).c_str());
    return request;
  }
  std::string Sign(const std::string& fields, const std::string& data = "") const {
    // The parts are joined without separators, so their order and their decimal form must match
    // what the engine rebuilds. The code is signed as a signed number: 4294967295 would enter the
    // text as "-1". The text is passed on as a C string, so a NUL inside fields would cut it
    // short.
    const std::string text = m_snack + std::to_string(static_cast<int32_t>(m_code)) + fields;
    char digest[CMD5::kHexDigestSize];
    CMD5().Encrypt(text.c_str(), data.data(), static_cast<int>(data.size()), digest);
    return digest;
  }

  bool Send(const std::string& bytes) { return m_connection.Send(bytes); }
  // The next packet from the engine; an empty packet when none came.
  Reply Receive() {
    Reply reply;
    // The header is read first because only it tells how long the body is. Reading exactly attrlen
    // more leaves a following packet untouched in the stream for the next Receive.
    reply.packet = m_connection.Receive(16);
    if (reply.packet.size() < 16) return {};
    std::memcpy(&reply.head, reply.packet.data(), 16);
    reply.packet += m_connection.Receive(reply.head.attrlen);
    return reply;
  }
  template <typename Request>
  Reply Call(const Request& request, const std::string& data = "") {
    // The packet returned is simply the next one on the connection, not one matched to the
    // request. Earlier replies must have been read before, and tests compare the callback id to be
    // sure. A failed send shows up as an empty reply.
    Send(BytesOf(request) + data);
    return Receive();
  }
  // The id of the request made last, whether or not it was sent. Read it before making another
  // request when comparing it with a reply.
  uint32_t LastCallbackId() const { return m_callbackid; }

  Reply Negotiate(const std::string& ticket, const std::string& serverInfo) {
    auto request = Make<API_PKT_NEGOTI_REQ>(API_NEGOTI_REQ, ticket + serverInfo);
    PutText(request.ticket, ticket.c_str());
    PutText(request.server_info, serverInfo.c_str());
    return Call(request);
  }
  std::string ListRequest(uint64_t folder, uint32_t limit, const std::u16string& after = u"") {
    auto request = Make<API_PKT_FILSEL_REQ>(API_FILSEL_REQ, "");
    // An empty name asks for the first page. Otherwise the name is the last entry of the page
    // before: after "b" in a, b, c the next page starts with "c". The signature of a listing
    // covers no fields, so paging values do not enter it.
    request.has_next = after.empty() ? 0 : 1;
    request.p_no = folder;
    request.limit = limit;
    PutWideText(request.name_next, after);
    return BytesOf(request);
  }
  Reply List(uint64_t folder, uint32_t limit, const std::u16string& after = u"") {
    Send(ListRequest(folder, limit, after));
    return Receive();
  }
  Reply Insert(uint64_t folder, const std::u16string& name, uint32_t type) {
    // The name is signed in its narrow form but travels as wide text, so both have to come from
    // the same string.
    auto request = Make<API_PKT_FILINS_REQ>(API_FILINS_REQ, Num(folder) + CUtility::w2a(name) + Num(type));
    request.p_no = folder;
    PutWideText(request.name, name);
    request.type = type;
    return Call(request);
  }
  Reply Open(uint64_t fileNo, uint32_t writeMode, uint64_t size) {
    // With file 5000, mode 1 and size 10 the signed fields read "5000110".
    auto request = Make<API_PKT_FILOPN_REQ>(API_FILOPN_REQ, Num(fileNo) + Num(writeMode) + Num(size));
    request.usr_fileno = fileNo;
    request.write_mode = writeMode;
    request.file_size = size;
    return Call(request);
  }
  Reply Close(uint64_t fileNo, uint32_t upOkFlag) {
    auto request = Make<API_PKT_FILCLS_REQ>(API_FILCLS_REQ, Num(fileNo) + Num(upOkFlag));
    request.usr_fileno = fileNo;
    request.up_ok_flag = upOkFlag;
    return Call(request);
  }
  Reply Read(uint64_t fileNo, int64_t pos, uint32_t size) {
    // The position goes through std::to_string because Num takes an unsigned value: -1 would be
    // signed as 18446744073709551615 instead of "-1".
    auto request = Make<API_PKT_FILRED_REQ>(API_FILRED_REQ, Num(fileNo) + std::to_string(pos) + Num(size));
    request.usr_fileno = fileNo;
    request.pos = pos;
    request.block_size = size;
    return Call(request);
  }
  Reply Write(uint64_t fileNo, int64_t pos, const std::string& data) {
    const auto size = static_cast<uint32_t>(data.size());
    // The block itself is signed after the fields and is counted in the packet length. The same
    // data has to be handed to Call below, which appends it to the record.
    auto request =
        Make<API_PKT_FILWRI_REQ>(API_FILWRI_REQ, Num(fileNo) + std::to_string(pos) + Num(size), data);
    request.usr_fileno = fileNo;
    request.pos = pos;
    request.block_size = size;
    return Call(request, data);
  }
  Reply UsedCapacity() { return Call(Make<API_PKT_FSUSED_REQ>(API_FSUSED_REQ, "")); }

 private:
  std::string m_snack;
  uint32_t m_code;
  // Starts the same in each client, so ids are distinct on one connection but repeat between
  // clients.
  uint32_t m_callbackid = 100;
  LoopbackConnection m_connection;
};

// Each test gets its own fake cloud, engine and client. SetUp starts the cloud, since its ports go
// into the server text, then the engine, then connects the client; the session itself begins only
// when a test calls Login. From there a request runs from m_client over the command port into the
// engine and on to the cloud, and tests check both the reply and, through Model, what reached the
// service.
class CommandChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp makes GoogleTest skip the test body but still run TearDown, so
    // TearDown may meet an engine that was never started.
    ASSERT_TRUE(m_cloud.Start());
    Model().AddTicket(kTicket);
    // Two address and port pairs in one text: the file-open server first, the other one second.
    // The ports are known only after the cloud has started.
    m_serverInfo = "127.0.0.1|" + Num(m_cloud.Ufr().Port()) + "|127.0.0.1|" + Num(m_cloud.Udm().Port());
    // One exchange with the account web server, whose worker threads exist once it answers, so
    // that the count below holds every thread of the fake service.
    LoopbackConnection web = ConnectToLoopback(m_cloud.Account().Port());
    // Twelve bytes are enough to know that an answer came: they reach to the end of the status
    // code in an HTTP status line.
    ASSERT_TRUE(web.Send("GET / HTTP/1.0\r\n\r\n"));
    ASSERT_FALSE(web.Receive(12).empty());
    // Taken before the engine starts, so that the stop test can ask for exactly this number again.
    // Any thread the fixture started later would upset that comparison.
    m_threadsBefore = ProcessThreadCount();
    ASSERT_EQ(m_engine.EngineStart(), 0);
    ASSERT_TRUE(m_client.Connect());
  }
  void TearDown() override {
    // The engine stops before the limits are put back, so its threads do not see them change
    // during a test's last moments. The limits are static and outlive the fixture: without the
    // reset, a test that shortened one would pass its short value on to the tests after it.
    m_engine.EngineStop();
    CCmdSocket::SetRefreshPeriod(CCmdSocket::kRefreshPeriod);
    CCmdConnection::SetStallLimit(CCmdConnection::kStallLimit);
    CCmdSocket::SetCallTimeout(CCmdSocket::kCallTimeout);
  }

  fakecloud::AccountModel& Model() { return m_cloud.Model(); }
  // Asks the engine for its socket on each call instead of keeping the pointer, and needs a
  // started engine.
  CCmdSocket& Server() { return *m_engine.GetCmdSocket(); }
  void Login() {
    // A failed ASSERT in here returns from Login only; the calling test goes on and fails at its
    // later checks.
    const Reply reply = m_client.Negotiate(kTicket, m_serverInfo);
    ASSERT_EQ(reply.head.code, API_NEGOTI_RES);
    ASSERT_EQ(reply.ret(), 0);
  }
  static std::vector<std::u16string> Names(const Reply& page) {
    std::vector<std::u16string> names;
    for (const UDM_FILEINFO_ITEM_NEW& item : page.Items()) names.push_back(NameOf(item));
    return names;
  }

  // The order of the members is the order of construction, and they are destroyed in reverse: the
  // client and the engine go while the cloud still stands, and the temporary home goes last.
  kc::testing::TempHome m_home;
  fakecloud::FakeCloud m_cloud;
  std::string m_serverInfo;
  int m_threadsBefore = 0;
  CDllInterface m_engine;
  // This initialiser reads Model(), so m_client must stay declared after m_cloud. It runs before
  // SetUp, which means the snack is issued before the cloud has been started.
  CommandClient m_client{Model().IssueSnack(), Model().AccountCode()};
};

TEST_F(CommandChannelTest, NegotiationReadsAHeaderInPieces) {
  auto request = m_client.Make<API_PKT_NEGOTI_REQ>(API_NEGOTI_REQ, kTicket + m_serverInfo);
  PutText(request.ticket, kTicket);
  PutText(request.server_info, m_serverInfo.c_str());
  const std::string bytes = BytesOf(request);
  // The 16 header bytes go out as 5, 6 and 5, then the body in one piece. The pauses let the
  // engine see each piece as a separate arrival, so it has to keep a partly read header between
  // reads.
  for (const auto& [from, count] : {std::pair{0, 5}, {5, 6}, {11, 5}, {16, bytes.size() - 16}}) {
    ASSERT_TRUE(m_client.Send(bytes.substr(from, count)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const Reply reply = m_client.Receive();
  EXPECT_EQ(reply.head.code, API_NEGOTI_RES);
  EXPECT_EQ(reply.head.callbackid, m_client.LastCallbackId());
  // Twelve bytes of body: the result in 4 and the number of the root folder in 8, the latter at
  // offset 20.
  EXPECT_EQ(reply.head.attrlen, 12u);
  EXPECT_EQ(reply.ret(), 0);
  EXPECT_EQ(reply.At<uint64_t>(20), kRoot);
  EXPECT_TRUE(Server().IsNegotiated());
}

TEST_F(CommandChannelTest, NegotiationWithoutUsableServersIsRefusedAndCanBeRetried) {
  // Neither an empty text nor one with a port that is no number and one left out may count as a
  // negotiated session.
  EXPECT_EQ(m_client.Negotiate(kTicket, "").ret(), EngineResult::kServersUnreachable);
  EXPECT_EQ(m_client.Negotiate(kTicket, "127.0.0.1|x|127.0.0.1|").ret(), EngineResult::kServersUnreachable);
  EXPECT_FALSE(Server().IsNegotiated());

  Model().RevokeTicket(kTicket);
  // Here the servers are usable and the ticket is not, and the reply carries the service's own
  // result code instead of one of the engine's.
  EXPECT_EQ(m_client.Negotiate(kTicket, m_serverInfo).ret(), fakecloud::result::kTicketExpired);
  EXPECT_FALSE(Server().IsNegotiated());
  Model().AddTicket(kTicket);
  // The same snack is accepted after three refusals. Only a negotiation that succeeded uses it up,
  // as the -923 case in the refusals test shows.
  Login();
}

// Content that differs at every position and in every block.
std::string Content(std::size_t size) {
  // The i / 7 term sets the blocks apart. With i * 131 alone the pattern would repeat every 256
  // bytes, and both blocks would begin with 0; with it, position 65536 holds 9362 & 0xFF = 146, so
  // swapped blocks are noticed.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

// One session taken through the requests in a fixed order, where later steps build on earlier
// ones: the folder and file made first are the ones renamed, moved, filled, binned and destroyed
// below. Moving a step means checking the paths and numbers that follow it.
TEST_F(CommandChannelTest, EveryRequestGetsItsReplyAndChangesTheCloud) {
  Login();
  // Compares with the id of the request made last, so it must be called before the next request is
  // made. In the calls that nest the request in the arguments, the request is complete before the
  // check runs.
  auto expectReply = [this](const Reply& reply, uint16_t code, uint32_t attrlen) {
    EXPECT_EQ(reply.head.code, code);
    EXPECT_EQ(reply.head.callbackid, m_client.LastCallbackId());
    EXPECT_EQ(reply.head.attrlen, attrlen);
    EXPECT_EQ(reply.head.checkcrc, 0u);
    EXPECT_EQ(reply.ret(), 0) << std::hex << code;
  };

  Reply reply = m_client.Insert(kRoot, u"Docs", fakecloud::kFolder);
  // 572 is the result in 4 bytes plus one entry of 568, which starts at offset 20.
  expectReply(reply, API_FILINS_RES, 572);
  const auto folder = reply.At<UDM_FILEINFO_ITEM_NEW>(20);
  EXPECT_EQ(NameOf(folder), u"Docs");
  EXPECT_EQ(uint64_t{folder.p_no}, kRoot);
  reply = m_client.Insert(kRoot, u"a.bin", fakecloud::kFile);
  const uint64_t file = reply.At<UDM_FILEINFO_ITEM_NEW>(20).usr_fileno;
  ASSERT_TRUE(Model().Find(file));

  // Limit 0 brings the whole folder in one page. The body is 12 + 2 * 568 = 1148 bytes.
  reply = m_client.List(kRoot, 0);
  expectReply(reply, API_FILSEL_RES, 12 + 2 * 568);
  EXPECT_EQ(Names(reply), (std::vector<std::u16string>{u"Docs", u"a.bin"}));
  EXPECT_EQ(reply.At<int32_t>(24), 0) << "more";

  auto rename = m_client.Make<API_PKT_FILRNM_REQ>(API_FILRNM_REQ, Num(file) + "b.bin");
  rename.usr_fileno = file;
  PutWideText(rename.name, u"b.bin");
  expectReply(m_client.Call(rename), API_FILRNM_RES, 4);
  auto move = m_client.Make<API_PKT_FILMOV_REQ>(API_FILMOV_REQ, Num(file) + Num(folder.usr_fileno));
  move.usr_fileno = file;
  move.p_no = folder.usr_fileno;
  expectReply(m_client.Call(move), API_FILMOV_RES, 4);
  auto touch = m_client.Make<API_PKT_FILMTM_REQ>(API_FILMTM_REQ, Num(file) + "1700000000");
  touch.usr_fileno = file;
  touch.modify_tm = 1700000000;
  expectReply(m_client.Call(touch), API_FILMTM_RES, 4);
  // These look into the model, not at a listing, so they show that the changes reached the service
  // and not just the engine's cache.
  EXPECT_EQ(Model().Find(file)->name, u"b.bin");
  EXPECT_EQ(Model().Find(file)->parentNo, uint64_t{folder.usr_fileno});
  EXPECT_EQ(Model().Find(file)->modifyTime, 1700000000u);

  // Two blocks up, then read back.
  const std::string content = Content(100000);
  // The size given on opening is that of the whole file, 100000 bytes. It takes two writes because
  // a block may hold at most 65536; the second carries the remaining 34464.
  expectReply(m_client.Open(file, 1, content.size()), API_FILOPN_RES, 4);
  expectReply(m_client.Write(file, 0, content.substr(0, 65536)), API_FILWRI_RES, 4);
  expectReply(m_client.Write(file, 65536, content.substr(65536)), API_FILWRI_RES, 4);
  // Flag 1 on closing reports the upload as finished, which the model shows as uploadComplete. The
  // close after reading passes 0.
  expectReply(m_client.Close(file, 1), API_FILCLS_RES, 4);
  EXPECT_EQ(Model().Find(file)->uploadComplete, 1u);
  expectReply(m_client.Open(file, 0, content.size()), API_FILOPN_RES, 4);
  reply = m_client.Read(file, 0, 65536);
  // A read reply puts 8 bytes before the data: the result at 16 and the number of bytes read at
  // 20. The data begins at 24.
  expectReply(reply, API_FILRED_RES, 8 + 65536);
  EXPECT_EQ(reply.At<uint32_t>(20), 65536u);
  // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing 64 KiB of binary content.
  EXPECT_TRUE(reply.packet.substr(24) == content.substr(0, 65536));
  reply = m_client.Read(file, 65536, static_cast<uint32_t>(content.size() - 65536));
  expectReply(reply, API_FILRED_RES, static_cast<uint32_t>(8 + content.size() - 65536));
  EXPECT_TRUE(reply.packet.substr(24) == content.substr(65536));
  expectReply(m_client.Close(file, 0), API_FILCLS_RES, 4);

  reply = m_client.UsedCapacity();
  // The result in 4 bytes, then the used and the total bytes in 8 each, at offsets 20 and 28.
  expectReply(reply, API_FSUSED_RES, 20);
  EXPECT_EQ(reply.At<uint64_t>(20), Model().UsedBytes());
  EXPECT_EQ(reply.At<uint64_t>(28), Model().CapacityBytes());

  // The recycle bin: delete, list, recover, delete again and shred, empty.
  auto remove = [this](uint64_t fileNo, const std::u16string& path) {
    // The path is signed and sent along with the number, and the bin listing below gives it back.
    // It has to name the place where the file is at that moment.
    auto request = m_client.Make<API_PKT_FILDEL_REQ>(API_FILDEL_REQ, Num(fileNo) + CUtility::w2a(path));
    request.usr_fileno = fileNo;
    PutWideText(request.full_path, path);
    return m_client.Call(request);
  };
  expectReply(remove(file, u"/Docs/b.bin"), API_FILDEL_RES, 4);
  // The signed "00" is two fields with the value 0, which Make left zeroed in the record.
  auto binList = m_client.Make<API_PKT_RCLSEL_REQ>(API_RCLSEL_REQ, "00");
  reply = m_client.Call(binList);
  // The bin's page has the same 12 bytes in front as a folder page, but its entries are 1092 bytes
  // long.
  expectReply(reply, API_RCLSEL_RES, 12 + 1092);
  const auto binned = reply.At<UDM_FILEINFO_ITEM_DEL>(28);
  EXPECT_EQ(uint64_t{binned.usr_fileno}, file);
  EXPECT_EQ(GetWideText(binned.full_path), u"/Docs/b.bin");
  auto recover = m_client.Make<API_PKT_RCLRCV_REQ>(API_RCLRCV_REQ, Num(file) + Num(kRoot));
  recover.usr_fileno = file;
  recover.p_no = kRoot;
  expectReply(m_client.Call(recover), API_RCLRCV_RES, 4);
  // The file returns to the folder named in the request, the root, and not to Docs where it was
  // deleted. That is why its path is /b.bin in the next deletion.
  EXPECT_EQ(Model().Find(file)->parentNo, kRoot);
  expectReply(remove(file, u"/b.bin"), API_FILDEL_RES, 4);
  auto shred = m_client.Make<API_PKT_RCLDST_REQ>(API_RCLDST_REQ, Num(file));
  shred.usr_fileno = file;
  expectReply(m_client.Call(shred), API_RCLDST_RES, 4);
  // Shredding has just emptied the bin, so another file is deleted first to give the emptying
  // something to remove.
  const uint64_t other =
      m_client.Insert(kRoot, u"c.bin", fakecloud::kFile).At<UDM_FILEINFO_ITEM_NEW>(20).usr_fileno;
  expectReply(remove(other, u"/c.bin"), API_FILDEL_RES, 4);
  expectReply(m_client.Call(m_client.Make<API_PKT_RCLEMT_REQ>(API_RCLEMT_REQ, "")), API_RCLEMT_RES, 4);
  EXPECT_TRUE(Model().Bin().empty());
  reply = m_client.Call(m_client.Make<API_PKT_RCLSEL_REQ>(API_RCLSEL_REQ, "00"));
  // An empty bin is a success with 12 bytes of body: the result, a count of 0 and the flag.
  expectReply(reply, API_RCLSEL_RES, 12);

  // Docs has no entries left by now, since its one file was recovered into the root.
  auto destroy = m_client.Make<API_PKT_FILDST_REQ>(API_FILDST_REQ, Num(folder.usr_fileno));
  destroy.usr_fileno = folder.usr_fileno;
  expectReply(m_client.Call(destroy), API_FILDST_RES, 4);
  EXPECT_FALSE(Model().Find(folder.usr_fileno));

  auto makePath = m_client.Make<API_PKT_MAKPTH_REQ>(API_MAKPTH_REQ, "/Photos/2024");
  PutWideText(makePath.recover_path, u"/Photos/2024");
  reply = m_client.Call(makePath);
  expectReply(reply, API_MAKPTH_RES, 12);
  EXPECT_EQ(reply.At<uint64_t>(20), Model().FindPath(u"/Photos/2024")->fileNo);
  const std::vector<fakecloud::LoggedFrame> logged = m_cloud.Udm().Requests();
  // Searched from the end to find the newest request of this code. The log is held in a local
  // variable because the iterators point into it.
  const auto madePath = std::find_if(logged.rbegin(), logged.rend(), [](const fakecloud::LoggedFrame& r) {
    return r.header.code == fakecloud::udm::kMakePath;
  });
  ASSERT_NE(madePath, logged.rend());
  EXPECT_EQ(madePath->header.version, kUdmOldVersion) << "the recover-path request keeps header version 16";

  auto logout = m_client.Make<API_PKT_LOGOUT_REQ>(API_LOGOUT_REQ, kTicket);
  PutText(logout.ticket, kTicket);
  expectReply(m_client.Call(logout), API_LOGOUT_RES, 4);
}

// A request that gets no reply: the reply that comes next is the one to the request after it.
TEST_F(CommandChannelTest, RefusalsComeInTheirOrder) {
  // Issued by a separate model with the same account code but another user. Such a snack tells the
  // check of the session's snack apart from the check of the account.
  const std::string otherSnack = fakecloud::AccountModel(Model().AccountCode(), "someone").IssueSnack();
  // Signed over no fields, so the signature does not fit the record. The answers -931 and -928 for
  // it show that the name and type checks come before the signature check.
  auto insert = [this](const std::u16string& name, uint32_t type) {
    auto request = m_client.Make<API_PKT_FILINS_REQ>(API_FILINS_REQ, "");
    request.p_no = kRoot;
    PutWideText(request.name, name);
    request.type = type;
    return BytesOf(request);
  };
  // An empty snack or a null auth keeps what Make filled in. Together with write mode 2 and
  // another snack, one record can break two rules at once, and the reply tells which is checked
  // first.
  auto open = [this](uint32_t writeMode, const std::string& snack, const char* auth) {
    auto request = m_client.Make<API_PKT_FILOPN_REQ>(API_FILOPN_REQ, "");
    request.usr_fileno = 5000;
    request.write_mode = writeMode;
    if (!snack.empty()) PutText(request.auth.snack, snack.c_str());
    if (auth) PutText(request.auth.auth, auth);
    return BytesOf(request);
  };
  auto unterminated = [this] {  // text fields filled to their last byte
    auto request = m_client.Make<API_PKT_LOGOUT_REQ>(API_LOGOUT_REQ, "");
    // With no NUL left in the fields, the engine has to stop at the end of each field on its own.
    // Reading on would run into the next field.
    std::memset(request.auth.snack, 'S', sizeof request.auth.snack);
    std::memset(request.auth.auth, 'A', sizeof request.auth.auth);
    std::memset(request.ticket, 'T', sizeof request.ticket);
    return BytesOf(request);
  };
  auto read = [this](int64_t pos, uint32_t size) {
    auto request = m_client.Make<API_PKT_FILRED_REQ>(API_FILRED_REQ, "");
    request.pos = pos;
    request.block_size = size;
    return BytesOf(request);
  };
  // The packet length always fits the data sent, and only block_size disagrees. The framing
  // therefore passes, and the refusal comes as a reply instead of a closed connection.
  auto write = [this](uint32_t blockSize, std::size_t dataBytes) {
    const std::string data(dataBytes, 'x');
    auto request = m_client.Make<API_PKT_FILWRI_REQ>(API_FILWRI_REQ, "", data);
    request.block_size = blockSize;
    return BytesOf(request) + data;
  };
  auto close = [this](uint32_t flag) {
    auto request = m_client.Make<API_PKT_FILCLS_REQ>(API_FILCLS_REQ, "");
    request.up_ok_flag = flag;
    return BytesOf(request);
  };
  auto rename = [this](const std::u16string& name) {
    auto request = m_client.Make<API_PKT_FILRNM_REQ>(API_FILRNM_REQ, "");
    PutWideText(request.name, name);
    return BytesOf(request);
  };
  auto logout = [this](const char* ticket) {
    auto request = m_client.Make<API_PKT_LOGOUT_REQ>(API_LOGOUT_REQ, ticket);
    PutText(request.ticket, ticket);
    return BytesOf(request);
  };
  auto negotiate = [this](const std::string& snack) {  // "": the snack of the session
    auto request = m_client.Make<API_PKT_NEGOTI_REQ>(API_NEGOTI_REQ, "");
    if (!snack.empty()) PutText(request.auth.snack, snack.c_str());
    PutText(request.ticket, kTicket);
    PutText(request.server_info, m_serverInfo.c_str());
    return BytesOf(request);
  };
  auto unknown = [this](uint16_t code) {
    auto request = m_client.Make<API_PKT_EMPTY_REQ>(code, "");
    return BytesOf(request);
  };

  // The packet is a function and not ready bytes, because each request must be built at its turn:
  // its callback id is compared with LastCallbackId, which is the last one made.
  struct Case {
    const char* what;
    bool negotiated;
    std::function<std::string()> packet;
    uint16_t replyCode;  // 0: no reply at all
    uint32_t attrlen;
    int ret;
  };
  // The order counts: the cases before negotiation have to stand first, since the session stays
  // negotiated once the first case that needs it has logged in. Pairs that break two rules pin the
  // order of checks: a bad name with a bad type gives -930 before negotiation and -931 after it,
  // and only a good name brings up -928 for the type.
  const Case cases[] = {
      {"insert before negotiation, bad name", false, [&] { return insert(u"a/b", 3); }, API_FILINS_RES, 572,
       -930},
      {"listing before negotiation", false,
       [&] { return BytesOf(m_client.Make<API_PKT_FILSEL_REQ>(API_FILSEL_REQ, "")); }, API_FILSEL_RES, 12,
       -930},
      {"open before negotiation", false, [&] { return open(2, otherSnack, nullptr); }, API_FILOPN_RES, 4,
       -930},
      {"read before negotiation", false, [&] { return read(0, 10); }, API_FILRED_RES, 8, -930},
      {"name before type", true, [&] { return insert(u"a/b", 3); }, API_FILINS_RES, 572, -931},
      {"entry type", true, [&] { return insert(u"ab", 3); }, API_FILINS_RES, 572, -928},
      {"rename to a bad name", true, [&] { return rename(u"a:b"); }, API_FILRNM_RES, 4, -931},
      {"write mode before snack", true, [&] { return open(2, otherSnack, nullptr); }, API_FILOPN_RES, 4,
       -902},
      {"other snack", true, [&] { return open(0, otherSnack, nullptr); }, API_FILOPN_RES, 4, -922},
      {"texts without a terminator", true, unterminated, API_LOGOUT_RES, 4, -922},
      {"wrong signature", true, [&] { return open(0, "", "0123456789abcdef0123456789abcdef"); },
       API_FILOPN_RES, 4, -924},
      {"close flag", true, [&] { return close(2); }, API_FILCLS_RES, 4, -902},
      {"negative position", true, [&] { return read(-1, 10); }, API_FILRED_RES, 8, -902},
      {"block above 64 KiB", true, [&] { return read(0, 65537); }, API_FILRED_RES, 8, -902},
      {"write block size above 64 KiB", true, [&] { return write(70000, 65536); }, API_FILWRI_RES, 4, -902},
      {"write data shorter than its block size", true, [&] { return write(20, 10); }, API_FILWRI_RES, 4,
       -902},
      {"second negotiation with the same snack", true, [&] { return negotiate(""); }, API_NEGOTI_RES, 12,
       -923},
      {"second negotiation with another snack", true, [&] { return negotiate(otherSnack); }, API_NEGOTI_RES,
       12, -922},
      {"logout with another ticket", true, [&] { return logout("TK-other"); }, API_LOGOUT_RES, 4, -101},
      {"refresh code", true, [&] { return unknown(API_RFRESH_REQ); }, 0, 0, 0},
      {"unknown code", true, [&] { return unknown(0x1234); }, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Logs in at the first case that needs a session, and would do so again if a refusal had ended
    // it.
    if (c.negotiated && !Server().IsNegotiated()) Login();
    ASSERT_TRUE(m_client.Send(c.packet()));
    // Kept now, because the capacity request in the branch below moves the last id on.
    const uint32_t callbackid = m_client.LastCallbackId();
    if (c.replyCode == 0) {
      // Silence is shown without waiting for a time-out: had the engine answered the request, that
      // answer would arrive first and the code and id here would not match.
      const Reply next = m_client.UsedCapacity();
      EXPECT_EQ(next.head.code, API_FSUSED_RES);
      EXPECT_EQ(next.head.callbackid, m_client.LastCallbackId());
      continue;
    }
    const Reply reply = m_client.Receive();
    EXPECT_EQ(reply.head.code, c.replyCode);
    EXPECT_EQ(reply.head.callbackid, callbackid);
    EXPECT_EQ(reply.head.attrlen, c.attrlen);
    EXPECT_EQ(reply.ret(), c.ret);
    // Offset 20 is the first byte after the result. In a reply with a 4 byte body that is already
    // the end of the packet, so the search finds nothing and the check holds.
    EXPECT_EQ(reply.packet.find_first_not_of('\0', 20), std::string::npos) << "fields after ret are 0";
  }
  EXPECT_EQ(m_client.UsedCapacity().ret(), 0) << "the session outlives the refusals";
}

TEST_F(CommandChannelTest, AnotherUserIsClosedOutBeforeARequestIsRead) {
  // Holds the reason why a process of another user cannot be run here, and is empty when it can.
  const std::string unavailable = OtherUserProcess::Unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  Login();
  // A request the engine would answer: it carries the session's own token and signature.
  const std::string request = BytesOf(m_client.Make<API_PKT_FSUSED_REQ>(API_FSUSED_REQ, ""));

  OtherUserProcess other;
  // This runs in the other process, so its outcome comes back as a number that the test compares,
  // not through assertions. The request was built beforehand in this process, which leaves the
  // sender's user as the only difference.
  other.Start([&request] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kCommandPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 3;
    // Without a limit, a connection left open would hang the test. After 20 seconds the receive
    // fails with EAGAIN and is reported as 2.
    const timeval limit{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char reply[64];
    const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
    if (got > 0) return 1;
    // An orderly close gives 0 bytes, and an error other than the time-out, such as a reset,
    // counts as closed too. A reset is to be expected when a socket is closed with received bytes
    // still unread.
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 2 : 0;
  });
  EXPECT_EQ(other.Wait(), 0) << "0: closed unanswered, 1: answered, 2: left open, 3: not connected";

  EXPECT_EQ(Server().GetClientCount(), 1u) << "only the session's own connection";
  EXPECT_EQ(m_client.UsedCapacity().ret(), 0);
}

TEST_F(CommandChannelTest, SizeUpdateTakesOnlyARequestSignedWithTheSessionsToken) {
  Login();
  const uint64_t file =
      m_client.Insert(kRoot, u"sized.bin", fakecloud::kFile).At<UDM_FILEINFO_ITEM_NEW>(20).usr_fileno;
  auto cachedSize = [this] {
    const std::vector<UDM_FILEINFO_ITEM_NEW> items = m_client.List(kRoot, 0).Items();
    // The size as the engine lists it, which is where an update would show. If the folder does not
    // hold exactly one entry, the value is the largest uint64_t, which matches no expected size.
    return items.size() == 1 ? uint64_t{items[0].size} : ~uint64_t{0};
  };
  const uint64_t before = cachedSize();
  // If the size were 4242 from the start, a refused update could not be told from an accepted one.
  ASSERT_NE(before, 4242u);
  const std::string otherSnack = fakecloud::AccountModel(Model().AccountCode(), "someone").IssueSnack();
  auto update = [&](const std::string& snack, const char* auth) {
    auto request = m_client.Make<API_PKT_UPDATESIZE_REQ>(kApiUpdateSizeCode, Num(file) + "4242");
    request.usr_fileno = file;
    request.size = 4242;
    if (!snack.empty()) PutText(request.auth.snack, snack.c_str());
    if (auth) PutText(request.auth.auth, auth);
    return BytesOf(request);
  };
  // The size update as it was once taken: the file number and the size, without a token.
  UDM_PKT_UPDATESIZE_REQ bare{};
  // This record has the older header version and no room for a snack or signature, so its length
  // does not fit the code and the engine closes the connection instead of just ignoring the
  // packet.
  bare.head.Set(kUdmOldVersion, kApiUpdateSizeCode, 7, BodyLength<UDM_PKT_UPDATESIZE_REQ>());
  bare.usr_fileno = file;
  bare.size = 4242;

  const struct {
    const char* what;
    std::string packet;
    bool closesItsConnection;
  } refused[] = {
      {"without a token", BytesOf(bare), true},
      {"with another session's token", update(otherSnack, nullptr), false},
      {"with a wrong signature", update("", "0123456789abcdef0123456789abcdef"), false},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    if (c.closesItsConnection) {
      // Sent from a connection of its own, because the engine closes it. On m_client the listing
      // that checks the size would be lost with it.
      LoopbackConnection sender = ConnectToLoopback(kCommandPort);
      ASSERT_TRUE(sender.IsOpen());
      ASSERT_TRUE(sender.Send(c.packet));
      EXPECT_TRUE(sender.WaitForPeerClose());
    } else {
      // Nothing answers a size update; the listing after it on the same connection is taken
      // after it, and shows it if it was made.
      ASSERT_TRUE(m_client.Send(c.packet));
    }
    EXPECT_EQ(cachedSize(), before);
  }

  // The counterpart to the refusals: the same builder with the session's own snack and signature
  // does change the size, so the unchanged sizes above come from the refusals.
  ASSERT_TRUE(m_client.Send(update("", nullptr)));
  EXPECT_EQ(cachedSize(), 4242u) << "signed with the session's token";
}

// A file-open server that takes opens and never answers: the requests left waiting are bounded
// on a connection and answered once the call time-out has passed.
TEST_F(CommandChannelTest, UnansweredRequestsAreBoundedAndExpire) {
  Login();
  const uint64_t file =
      m_client.Insert(kRoot, u"never-opened.bin", fakecloud::kFile).At<UDM_FILEINFO_ITEM_NEW>(20).usr_fileno;
  // The count of 1000 must stay above kMaxPendingPerConnection. If the limit grew past it, the
  // last opens would be answered normally and the test would no longer fill the connection.
  m_cloud.Ufr().FailNext(fakecloud::UfrServer::kOpen, {fakecloud::ServerFault::Kind::Silence}, 1000);
  auto open = [&] {
    auto request = m_client.Make<API_PKT_FILOPN_REQ>(API_FILOPN_REQ, Num(file) + "0" + "10");
    request.usr_fileno = file;
    request.file_size = 10;
    return BytesOf(request);
  };
  // The ids of the opens that are left waiting, used below to tick off their replies.
  std::set<uint32_t> waiting;
  for (std::size_t i = 0; i < CCmdSocket::kMaxPendingPerConnection; ++i) {
    ASSERT_TRUE(m_client.Send(open()));
    waiting.insert(m_client.LastCallbackId());
  }
  ASSERT_TRUE(m_client.Send(open()));
  Reply reply = m_client.Receive();
  // The open sent last is answered first, since those before it are still waiting. It carries the
  // same result as an expired one, so the id is what tells them apart.
  EXPECT_EQ(reply.head.callbackid, m_client.LastCallbackId())
      << "the open beyond the limit is answered at once";
  EXPECT_EQ(reply.ret(), EngineResult::kNoReply);

  // Shortened only after all opens are out. Set earlier, the first ones could expire while the
  // others were being sent, and the limit would not be reached.
  CCmdSocket::SetCallTimeout(std::chrono::milliseconds(50));
  for (std::size_t i = 0; i < CCmdSocket::kMaxPendingPerConnection; ++i) {
    reply = m_client.Receive();
    EXPECT_EQ(reply.head.code, API_FILOPN_RES);
    EXPECT_EQ(reply.ret(), EngineResult::kNoReply);
    // Erasing gives 1 for an id still waiting and 0 for a repeated or unknown one. The replies may
    // therefore come in any order, but not twice.
    EXPECT_EQ(waiting.erase(reply.head.callbackid), 1u) << "each waiting open answered once";
  }
  EXPECT_EQ(m_client.UsedCapacity().ret(), 0) << "the connection serves again";
}

// Clients that send requests and never read the replies: each has its replies waiting in the
// engine while the other connections are answered as usual.
TEST_F(CommandChannelTest, ClientsThatDoNotReadTheirRepliesHoldUpNoOtherClient) {
  // Each silent client is owed 4.5 MB of replies: more than the kernel holds for a connection,
  // less than the engine queues for one.
  constexpr int kEntries = 100;  // a page of 56,828 bytes
  // Each client asks for 80 pages of 56,828 bytes, about 4.5 MB, so the 16 together have the
  // engine hold up to some 72 MB. Raising the requests per client can cross the engine's bound for
  // one connection and get it closed.
  constexpr int kSilentClients = 16;
  constexpr int kRequestsEach = 80;
  for (int i = 0; i < kEntries; ++i)
    Model().Insert(kRoot, u"entry-" + CUtility::a2w(std::to_string(100 + i)), fakecloud::kFile);
  Login();

  // Kept in a vector for the whole test, because destroying a client would close its connection
  // and release the replies queued for it.
  std::vector<std::unique_ptr<CommandClient>> silent;
  for (int i = 0; i < kSilentClients; ++i) {
    // These clients reuse the session's snack and do not negotiate: the session belongs to the
    // engine, and any connection that signs for it is served.
    silent.push_back(std::make_unique<CommandClient>(m_client.Snack(), Model().AccountCode()));
    ASSERT_TRUE(silent.back()->ConnectWithSmallWindow());
    for (int request = 0; request < kRequestsEach; ++request)
      ASSERT_TRUE(silent.back()->Send(silent.back()->ListRequest(kRoot, kEntries)));
  }

  // The listings go on while the engine works through the silent clients' requests and after.
  for (int listing = 0; listing < 5; ++listing) {
    // Spreads the five listings over about a second, so that they fall into different stages of
    // the engine's work on the silent clients.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    const Reply page = m_client.List(kRoot, kEntries);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "listing " << listing;
    EXPECT_EQ(page.ret(), 0);
    EXPECT_EQ(page.Items().size(), std::size_t{kEntries});
  }

  // Nothing was lost meanwhile: a silent client that starts reading gets every reply, whole. A
  // request that came while the folder was still being fetched is answered with the entries cached
  // so far and more to follow, as any listing then.
  std::set<uint32_t> answered;
  // The ids of this client run from 101 to 180. Collecting them in a set makes a repeated reply
  // show up as a count below 80.
  for (int request = 0; request < kRequestsEach; ++request) {
    const Reply reply = silent.front()->Receive();
    ASSERT_EQ(reply.head.code, API_FILSEL_RES);
    EXPECT_EQ(reply.ret(), 0);
    const std::size_t count = reply.Items().size();
    EXPECT_EQ(reply.packet.size(), 28 + count * sizeof(UDM_FILEINFO_ITEM_NEW)) << "a whole page";
    EXPECT_TRUE(count == std::size_t{kEntries} || reply.At<int32_t>(24) != 0)
        << count << " entries and no more to follow";
    answered.insert(reply.head.callbackid);
  }
  EXPECT_EQ(answered.size(), std::size_t{kRequestsEach});
  // The session's connection and the 16 silent ones, 17 in all: none was closed for being slow.
  EXPECT_EQ(Server().GetClientCount(), std::size_t{1 + kSilentClients});
}

TEST_F(CommandChannelTest, AConnectionWhoseRepliesPileUpIsClosed) {
  constexpr int kEntries = 100;  // a page of 56,828 bytes
  for (int i = 0; i < kEntries; ++i)
    Model().Insert(kRoot, u"entry-" + CUtility::a2w(std::to_string(100 + i)), fakecloud::kFile);
  Login();

  CommandClient silent(m_client.Snack(), Model().AccountCode());
  ASSERT_TRUE(silent.ConnectWithSmallWindow());
  // Waits until the engine has counted the second connection. Otherwise the count of 1 at the end
  // could mean that it had not been accepted yet.
  ASSERT_TRUE(WaitUntil([this] { return Server().GetClientCount() == 2; }));
  // Far more than the engine keeps for one connection; the sending fails once it has closed it.
  // The requests go in waves that the engine has time to answer: a wave sent all at once would
  // mostly be refused at the bound on pending requests, with replies too small to fill the queue.
  int sent = 0;
  // A request counts only if its send succeeded, and the pause follows after every 32nd. The cap
  // of 20000 asks for more than 1.1 GB, so the loop is expected to end by a failing send, and the
  // cap merely keeps it from running forever.
  while (sent < 20000 && silent.Send(silent.ListRequest(kRoot, kEntries)))
    if (++sent % 32 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(silent.Connection().WaitForPeerClose()) << sent << " requests sent";
  EXPECT_TRUE(WaitUntil([this] { return Server().GetClientCount() == 1; }));
  // The session and its first connection go on after the other one was closed.
  EXPECT_EQ(m_client.List(kRoot, kEntries).Items().size(), std::size_t{kEntries});
}

TEST_F(CommandChannelTest, RefusedRefreshSendsTheStopNotice) {
  // Set before the login, so that the first refresh of this session already comes after 100
  // milliseconds.
  CCmdSocket::SetRefreshPeriod(std::chrono::milliseconds(100));
  m_cloud.Udm().FailNext(fakecloud::udm::kRefresh, {fakecloud::ServerFault::Kind::Result, -100});
  Login();
  // Nothing was requested here: the engine sends the notice by itself on the client's connection.
  const Reply notice = m_client.Receive();
  // The length has to be passed, because the text starts with a NUL and would otherwise be taken
  // as empty. It is a header of 16 bytes and a body of one.
  EXPECT_EQ(notice.packet,
            std::string("\x00\x20\x15\x10\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00", 17));
  EXPECT_EQ(m_client.UsedCapacity().ret(), 0) << "the notice changes nothing in the engine";
}

TEST_F(CommandChannelTest, StopNoticeWithoutAClientIsDropped) {
  // Descriptor 0 is a socket here, so that anything written to it would show.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // Standard input is kept aside and put back at the end, so that the tests that follow find it
  // unchanged.
  const int savedInput = ::dup(0);
  ::dup2(pair[0], 0);
  CCmdSocket::SetRefreshPeriod(std::chrono::milliseconds(100));
  Login();
  m_client.Connection().Close();
  // The refusals may start only once the engine has dropped the client; until then a notice would
  // still have a receiver.
  EXPECT_TRUE(WaitUntil([this] { return Server().GetClientCount() == 0; }));
  const std::size_t before = m_cloud.Udm().CountOf(fakecloud::udm::kRefresh);
  m_cloud.Udm().FailNext(fakecloud::udm::kRefresh, {fakecloud::ServerFault::Kind::Result, -100}, 3);
  // Four refreshes beyond the count: the three to be refused and one more. The extra one shows
  // that refreshing goes on after a refusal and gives the notices time to appear.
  EXPECT_TRUE(m_cloud.Udm().WaitForRequests(fakecloud::udm::kRefresh, before + 4, std::chrono::seconds(20)));

  char byte;
  // Without waiting, -1 means that nothing has arrived. The other end is still open, so a result
  // of 0 for a closed peer cannot occur, and 1 would be a byte written to descriptor 0.
  EXPECT_EQ(::recv(pair[1], &byte, 1, MSG_DONTWAIT), -1);
  ::dup2(savedInput, 0);
  ::close(savedInput);
  ::close(pair[0]);
  ::close(pair[1]);
}

// Follows the listing cache through three refresh times. A newer time seen between two pages must
// not change the listing under way, and the same signal with no listing open must take effect at
// once.
TEST_F(CommandChannelTest, NewerRefreshTimeWhilePagingDefersTheCacheReset) {
  for (const char16_t* name : {u"a", u"b", u"c"}) Model().Insert(kRoot, name, fakecloud::kFile);
  CCmdSocket::SetRefreshPeriod(std::chrono::milliseconds(100));
  Login();
  // Waits for the first refresh, so that the step from 1 to 2 below is a newer time and not the
  // first one.
  ASSERT_TRUE(WaitUntil([this] { return Server().GetRefreshTime() == 1; }));

  Reply page = m_client.List(kRoot, 2);
  EXPECT_EQ(Names(page), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(page.At<int32_t>(24), 1) << "more";
  m_cloud.Udm().Handler().SetRefreshTime(2);
  // The engine must have seen the new time before the second page is requested, or the test would
  // not cover a reset that falls between pages.
  ASSERT_TRUE(WaitUntil([this] { return Server().GetRefreshTime() == 2; }));
  Model().Insert(kRoot, u"d", fakecloud::kFile);

  // Continues after "b". Although d is in the model by now, the page holds just c and reports
  // nothing more, which ends this listing.
  page = m_client.List(kRoot, 2, u"b");
  EXPECT_EQ(Names(page), (std::vector<std::u16string>{u"c"})) << "the rest of the listing as it was cached";
  EXPECT_EQ(page.At<int32_t>(24), 0);
  EXPECT_EQ(Names(m_client.List(kRoot, 0)), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}))
      << "the cache was dropped after the last page";

  // No listing under way: the next newer time drops the cache at once.
  Model().Insert(kRoot, u"e", fakecloud::kFile);
  // Set after e was inserted, so that the listing fetched anew is sure to contain it.
  m_cloud.Udm().Handler().SetRefreshTime(3);
  ASSERT_TRUE(WaitUntil([this] { return Server().GetRefreshTime() == 3; }));
  EXPECT_EQ(Names(m_client.List(kRoot, 0)), (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e"}));
}

// Framing errors get no reply but a closed connection, unlike the refusals of well-formed
// requests. The session's connection stays open beside them to show that it is not affected.
TEST_F(CommandChannelTest, MalformedPacketsCloseOnlyTheirConnection) {
  // The stalled packets are closed once the stall limit has passed; the test need not wait the
  // product's two seconds for each.
  CCmdConnection::SetStallLimit(std::chrono::milliseconds(200));
  Login();
  // Builds just the 16 header bytes, so a case can announce one length and send another.
  auto header = [](uint16_t code, uint32_t attrlen) {
    API_PKT head{};
    head.SetRequest(code, 1, attrlen);
    return BytesOf(head);
  };
  // The first four are closed for their length: 66601 is above the limit, and 202 is one more than
  // the 201 bytes of a capacity request. The last two announce an acceptable length and then stop,
  // after 10 header bytes and after 100 of 201 body bytes, so that only the stall limit ends them.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"header announcing more than a packet holds", header(API_FSUSED_REQ, 66601)},
      {"listing of the wrong length", header(API_FILSEL_REQ, 100) + std::string(100, 'x')},
      {"capacity request one byte long", header(API_FSUSED_REQ, 202) + std::string(202, '\0')},
      {"write shorter than its fixed part", header(API_FILWRI_REQ, 219) + std::string(219, '\0')},
      {"header stalled after ten bytes", header(API_FSUSED_REQ, 201).substr(0, 10)},
      {"body stalled half way", header(API_FSUSED_REQ, 201) + std::string(100, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackConnection junk = ConnectToLoopback(kCommandPort);
    ASSERT_TRUE(junk.IsOpen());
    ASSERT_TRUE(junk.Send(c.bytes));
    EXPECT_TRUE(junk.WaitForPeerClose());
  }
  EXPECT_EQ(m_client.UsedCapacity().ret(), 0);
  EXPECT_TRUE(WaitUntil([this] { return Server().GetClientCount() == 1; }));
}

TEST_F(CommandChannelTest, RandomPacketsLeaveTheEngineServing) {
  Login();
  // The fixed seed repeats the same sequence of packets, but the loop runs by time, so how far it
  // gets differs between runs.
  std::mt19937 random(20240601);
  auto pick = [&random](uint32_t low, uint32_t high) {
    return std::uniform_int_distribution<uint32_t>(low, high)(random);
  };
  const uint16_t codes[] = {
      API_NEGOTI_REQ, API_FILSEL_REQ, API_FILINS_REQ,     API_FILOPN_REQ, API_FILCLS_REQ, API_FILMOV_REQ,
      API_FILRNM_REQ, API_FILMTM_REQ, API_FILRED_REQ,     API_FILWRI_REQ, API_FILDEL_REQ, API_FILDST_REQ,
      API_RCLSEL_REQ, API_RCLDST_REQ, API_RCLEMT_REQ,     API_RCLRCV_REQ, API_FSUSED_REQ, API_LOGOUT_REQ,
      API_RFRESH_REQ, API_MAKPTH_REQ, kApiUpdateSizeCode, 0x1234};
  // The body length each code has on the wire, so that many packets get past the framing.
  auto usualLength = [](uint16_t code) -> uint32_t {
    switch (code) {
      case API_NEGOTI_REQ:
        return 500;
      case API_FILSEL_REQ:
        return 736;
      case API_FILINS_REQ:
        return 732;
      case API_FILRNM_REQ:
      case API_FILDEL_REQ:
        return 728;
      case API_FILOPN_REQ:
      case API_FILRED_REQ:
        return 220;
      case API_FILWRI_REQ:
        return 230;
      case API_FILCLS_REQ:
      case API_FILMTM_REQ:
        return 212;
      case API_FILDST_REQ:
      case API_RCLDST_REQ:
        return 208;
      case API_LOGOUT_REQ:
        return 308;
      case API_MAKPTH_REQ:
        return 720;
      case kApiUpdateSizeCode:
        return 216;
      case API_RCLEMT_REQ:
      case API_FSUSED_REQ:
        return 201;
      default:
        return 216;
    }
  };

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int packets = 0;
  while (std::chrono::steady_clock::now() < end) {
    LoopbackConnection junk = ConnectToLoopback(kCommandPort);
    ASSERT_TRUE(junk.IsOpen());
    std::string bytes;
    for (int n = static_cast<int>(pick(1, 4)); n > 0; --n, ++packets) {
      const uint16_t code = codes[pick(0, std::size(codes) - 1)];
      uint32_t attrlen = usualLength(code);
      // One packet in four gets any length up to 70000, one in four a length off by at most one,
      // and half keep the usual length.
      switch (pick(0, 3)) {
        case 0:
          attrlen = pick(0, 70000);
          break;
        case 1:
          // Unsigned arithmetic wraps as intended: a pick of 0 gives 4294967295, and 500 plus that
          // is 499.
          attrlen += pick(0, 2) - 1;
          break;
        default:
          break;
      }
      API_PKT head{};
      head.SetRequest(code, pick(0, UINT32_MAX), attrlen);
      // The body is cut at 4096 bytes even when the header announces more. The engine then waits
      // for the rest or takes the next packet of the same connection as part of this body.
      std::string body(std::min<uint32_t>(attrlen, 4096), '\0');
      // About three bytes in four are 0, so that number fields are often small and texts often end
      // early.
      for (char& byte : body) byte = static_cast<char>(pick(0, 3) == 0 ? pick(0, 255) : 0);
      // Sometimes a valid snack, so that checks past the snack's are reached too.
      if (pick(0, 1) && body.size() >= 160) {
        // The snack goes to the very start of the body, where the signed requests carry it.
        const std::string snack = Model().IssueSnack();
        body.replace(0, snack.size(), snack);
      }
      bytes += BytesOf(head) + body;
    }
    // One batch in four is cut off at a random point, so that the connection ends in the middle of
    // a header or body.
    if (pick(0, 3) == 0) bytes = bytes.substr(0, pick(1, static_cast<uint32_t>(bytes.size())));
    // The result does not matter, as the engine may already have closed the connection. The socket
    // is closed at the end of each round, often before the engine has read everything.
    junk.Send(bytes);
  }
  EXPECT_GT(packets, 0);
  EXPECT_EQ(m_client.UsedCapacity().ret(), 0) << "after " << packets << " random packets";
  EXPECT_EQ(Server().GetClientCount() >= 1, true);
  // The closed connections are cleared away with some delay, so the count is given time to fall
  // back to the session's own.
  EXPECT_TRUE(WaitUntil([this] { return Server().GetClientCount() == 1; }));
}

TEST_F(CommandChannelTest, StopEndsEveryEngineThreadAndFreesThePort) {
  Login();
  const uint64_t file =
      m_client.Insert(kRoot, u"kept-open.bin", fakecloud::kFile).At<UDM_FILEINFO_ITEM_NEW>(20).usr_fileno;
  const std::string content = Content(70000);
  // The upload is left half done: 65536 of 70000 bytes are written and the file is not closed.
  ASSERT_EQ(m_client.Open(file, 1, content.size()).ret(), 0);
  ASSERT_EQ(m_client.Write(file, 0, content.substr(0, 65536)).ret(), 0);
  // The file stays open for writing and the session stays negotiated when the engine stops.

  EXPECT_EQ(m_engine.EngineStop(), 0);
  // Compared with the count from before the start, so one thread left behind by the engine is
  // enough to fail.
  EXPECT_TRUE(WaitUntil([this] { return ProcessThreadCount() == m_threadsBefore; }))
      << ProcessThreadCount() << " threads, " << m_threadsBefore << " before the start";
  EXPECT_TRUE(m_client.Connection().WaitForPeerClose());
  // The port must refuse a new connection once the engine has stopped.
  EXPECT_FALSE(ConnectToLoopback(kCommandPort).IsOpen());

  ASSERT_EQ(m_engine.EngineStart(), 0) << "and it starts again";
  // A new client with a new snack, because the first one's connection is closed and its snack has
  // been used for a session. TearDown stops this second run of the engine.
  CommandClient again(Model().IssueSnack(), Model().AccountCode());
  ASSERT_TRUE(again.Connect());
  EXPECT_EQ(again.Negotiate(kTicket, m_serverInfo).ret(), 0);
  EXPECT_EQ(again.UsedCapacity().ret(), 0);
}

}  // namespace
