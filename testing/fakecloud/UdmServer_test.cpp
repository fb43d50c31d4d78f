/*
 * Runs the server on a loopback port and talks to it through a blocking client, comparing reply
 * bytes at their protocol offsets. The fixture holds the model, the server and a valid token, and
 * its helpers build signed frames from them, so a test can change the model directly and then see
 * the effect over the wire. Requests that get no reply are checked through the server's log.
 */
#include "UdmServer.h"

#include <gtest/gtest.h>

#include <utility>  // Boost 1.74's Asio needs std::exchange declared first

#include <boost/asio.hpp>

#include "Tokens.h"
#include "UdmCodec.h"
#include "Utf.h"

namespace fakecloud {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// A blocking client that writes frames and reads whole reply frames.
class Client {
 public:
  explicit Client(uint16_t port) : socket_(context_) {
    socket_.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  }
  void Send(const Bytes& frame) { asio::write(socket_, asio::buffer(frame)); }
  // The next reply frame; nothing when the server closed the connection.
  std::optional<Bytes> Read() {
    Bytes frame(udm::kHeaderSize);
    boost::system::error_code error;
    // Blocks until all 16 header bytes are there or the connection fails; only then is the body
    // length known.
    asio::read(socket_, asio::buffer(frame), error);
    if (error) return std::nullopt;
    frame.resize(udm::kHeaderSize + udm::ReadHeader(frame.data()).length);
    asio::read(socket_, asio::buffer(frame.data() + udm::kHeaderSize, frame.size() - udm::kHeaderSize),
               error);
    if (error) return std::nullopt;
    return frame;
  }
  Bytes Call(const Bytes& frame) {
    Send(frame);
    std::optional<Bytes> reply = Read();
    EXPECT_TRUE(reply) << "connection closed";
    // The fallback is 20 bytes long so that Ret can still read the result at +16 after the failed
    // expectation.
    return reply.value_or(Bytes(udm::kHeaderSize + 4, 0));
  }

 private:
  // Declared before the socket, which is built from it and must be destroyed first.
  asio::io_context context_;
  tcp::socket socket_;
};

class UdmServerTest : public ::testing::Test {
 protected:
  // Negotiations in the tests pass only with the ticket added here, and the fixed clock makes time
  // stamps predictable.
  UdmServerTest() : server(model) {
    model.SetNow(1700000000);
    model.AddTicket("ticket-1");
    EXPECT_TRUE(server.Start());
    snack = model.IssueSnack();
  }

  // A signed request: header, snack and the signature over fields, with body length body.
  WireWriter Request(uint16_t code, uint32_t body, const std::string& fields, uint32_t key = 77) {
    WireWriter frame(udm::kHeaderSize + body);
    udm::WriteHeader(frame, {udm::kVersion, code, key, body, udm::kVersion ^ code ^ key ^ body});
    frame.Text(16, snack, 160);
    // The fields string has to match what the handler joins for this code; the helpers below write
    // the same values into the body.
    frame.Text(176, SignatureOf(snack, model.AccountCode(), fields), 40);
    return frame;
  }
  Bytes Negotiate(const std::string& ticket) {
    WireWriter frame = Request(udm::kNegotiate, 300, ticket);
    frame.Text(216, ticket, 100);
    return frame.bytes();
  }
  Bytes Select(uint64_t folder, uint32_t limit, const std::u16string& after, uint32_t key = 77) {
    // The signature covers folder and limit only, so the name to continue after can change without
    // affecting it.
    WireWriter frame = Request(udm::kSelect, 736, std::to_string(folder) + std::to_string(limit), key);
    frame.U8(216, after.empty() ? 0 : 1);
    frame.U64(220, folder);
    frame.U32(228, limit);
    frame.Wide(232, after, 260);
    return frame.bytes();
  }
  Bytes Insert(uint64_t parent, const std::u16string& name, uint32_t type) {
    WireWriter frame =
        Request(udm::kInsert, 732, std::to_string(parent) + ToUtf8(name) + std::to_string(type));
    frame.U64(216, parent);
    frame.Wide(224, name, 260);
    frame.U32(744, type);
    return frame.bytes();
  }

  static int32_t Ret(const Bytes& reply) { return WireReader(reply).I32(16); }
  static udm::Header HeaderOf(const Bytes& reply) { return udm::ReadHeader(reply.data()); }

  // The server keeps a reference to the model, so the model is declared first and outlives it.
  AccountModel model;
  UdmServer server;
  std::string snack;
};

TEST_F(UdmServerTest, NegotiationChecksTokenSignatureAndTicket) {
  Client client(server.Port());
  Bytes reply = client.Call(Negotiate("ticket-1"));
  udm::Header header = HeaderOf(reply);
  EXPECT_EQ(header.version, udm::kVersion);
  // The request code 0x31 plus 0x1000.
  EXPECT_EQ(header.code, 0x1031);
  EXPECT_EQ(header.key, 77u);
  EXPECT_EQ(header.length, 52u);
  EXPECT_EQ(header.check, header.ExpectedCheck());
  EXPECT_EQ(Ret(reply), 0);
  EXPECT_EQ(WireReader(reply).U64(20), AccountModel::kRootFolder);

  // Correctly signed but never added to the model, so only the ticket check fails.
  EXPECT_EQ(Ret(client.Call(Negotiate("stale"))), result::kTicketExpired);

  Bytes badSignature = Negotiate("ticket-1");
  // Flips the lowest bit of the first signature character. That changes the digit itself and not
  // just its case, which the handler would ignore.
  badSignature[176] ^= 1;
  EXPECT_EQ(Ret(client.Call(badSignature)), UdmHandler::kBadSignature);

  AccountModel other(1);
  // The helpers read this member, so every later frame carries the foreign token.
  snack = other.IssueSnack();  // a token of another account
  EXPECT_EQ(Ret(client.Call(Negotiate("ticket-1"))), UdmHandler::kBadSnack);
  // Two bytes are no whole cipher block, so this fails in decoding rather than in the account
  // comparison.
  snack = "00FF";
  EXPECT_EQ(Ret(client.Call(Negotiate("ticket-1"))), UdmHandler::kBadSnack);

  std::vector<LoggedFrame> log = server.Requests();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].result, 0);
  EXPECT_EQ(log[1].result, result::kTicketExpired);
  // The log keeps the whole frame: 16 header bytes and the 300-byte body.
  EXPECT_EQ(log[0].bytes.size(), 316u);
}

TEST_F(UdmServerTest, ListingsArePagedByNameAndPackedWithTheirLengths) {
  for (int i = 0; i < 250; ++i)
    model.Insert(AccountModel::kRootFolder, u"f" + ToUtf16(std::to_string(1000 + i)), kFile);
  Client client(server.Port());

  std::vector<std::u16string> names;
  std::u16string after;
  int pages = 0;
  for (int more = 1; more; ++pages) {
    Bytes reply = client.Call(Select(AccountModel::kRootFolder, 0, after));
    WireReader in(reply);
    ASSERT_EQ(Ret(reply), 0);
    int count = in.I32(20);
    more = in.I32(24);
    // Entries start after the header (16), result, count, more flag and reserved word (4 each).
    std::size_t offset = 32;
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(in.U32(offset), kFile);
      EXPECT_EQ(in.U64(offset + 12), AccountModel::kRootFolder);
      uint32_t nameBytes = in.U32(offset + 48);
      std::u16string name = in.Wide(offset + 52, nameBytes / 2);
      EXPECT_EQ(name.size() * 2, nameBytes);
      names.push_back(name);
      // 52 fixed bytes and the name: "f1000" takes 10 bytes, so its entry is 62 long.
      offset += 52 + nameBytes;
    }
    // The entries must fill the reply exactly, with nothing left over.
    EXPECT_EQ(offset, reply.size());
    // The last name of a page is the marker for the next one.
    after = names.back();
  }
  EXPECT_EQ(pages, 3);  // 100 + 100 + 50 at the default page size
  ASSERT_EQ(names.size(), 250u);
  EXPECT_EQ(names.front(), u"f1000");
  EXPECT_EQ(names.back(), u"f1249");

  Bytes limited = client.Call(Select(AccountModel::kRootFolder, 20, u"f1240"));
  // Only f1241 to f1249 remain, fewer than the limit of 20, so the more flag is clear.
  EXPECT_EQ(WireReader(limited).I32(20), 9);
  EXPECT_EQ(WireReader(limited).I32(24), 0);

  uint64_t empty = model.Insert(AccountModel::kRootFolder, u"empty", kFolder).entry.fileNo;
  Bytes none = client.Call(Select(empty, 0, u""));
  // Result, count and more flag; an empty page has no reserved word.
  EXPECT_EQ(HeaderOf(none).length, 12u);
  EXPECT_EQ(WireReader(none).I32(20), 0);
  EXPECT_EQ(Ret(client.Call(Select(424242, 0, u""))), result::kNotFound);
}

TEST_F(UdmServerTest, InsertAnswersTheStoredEntryAlsoForATakenName) {
  Client client(server.Port());
  Bytes reply = client.Call(Insert(AccountModel::kRootFolder, u"Photos", kFolder));
  ASSERT_EQ(Ret(reply), 0);
  // The 4-byte result and the 568-byte stored entry.
  EXPECT_EQ(HeaderOf(reply).length, 572u);
  WireReader entry(reply);
  // The entry starts at +20, so its own offsets shift by 20: file number 4 to 24, parent 12 to 32,
  // modify time 32 to 52, name 48 to 68.
  uint64_t fileNo = entry.U64(24);
  EXPECT_EQ(entry.U32(20), kFolder);
  EXPECT_EQ(entry.U64(32), AccountModel::kRootFolder);
  EXPECT_EQ(entry.U32(52), 1700000000u);
  EXPECT_EQ(entry.Wide(68, 260), u"Photos");

  // A different type under the same name still collides, and the reply shows the existing folder's
  // number.
  Bytes again = client.Call(Insert(AccountModel::kRootFolder, u"Photos", kFile));
  EXPECT_EQ(Ret(again), result::kNameExists);
  EXPECT_EQ(WireReader(again).U64(24), fileNo);
}

TEST_F(UdmServerTest, ScriptedFaultsReplaceTheAnswer) {
  Client client(server.Port());
  // Faults for one code queue up, and each request of that code uses the next one, in this order.
  server.FailNext(udm::kNegotiate, {ServerFault::Kind::Result, -923});
  server.FailNext(udm::kNegotiate, {ServerFault::Kind::BadCheck});
  server.FailNext(udm::kNegotiate, {ServerFault::Kind::WrongCode});
  server.FailNext(udm::kNegotiate, {ServerFault::Kind::Malformed});
  server.FailNext(udm::kNegotiate, {ServerFault::Kind::Silence});

  Bytes scripted = client.Call(Negotiate("ticket-1"));
  EXPECT_EQ(Ret(scripted), -923);
  // A scripted result keeps the normal length of a negotiation reply.
  EXPECT_EQ(HeaderOf(scripted).length, 52u);
  udm::Header badCheck = HeaderOf(client.Call(Negotiate("ticket-1")));
  EXPECT_NE(badCheck.check, badCheck.ExpectedCheck());
  EXPECT_EQ(HeaderOf(client.Call(Negotiate("ticket-1"))).code, 0x1032);
  // Cut after the result, with the header's length adjusted to match.
  EXPECT_EQ(HeaderOf(client.Call(Negotiate("ticket-1"))).length, 4u);

  // The silent request gets nothing: the next reply already answers the request after it.
  client.Send(Negotiate("ticket-1"));
  // Key 99 differs from the helpers' default 77, which shows whose reply this is.
  Bytes next = client.Call(Select(AccountModel::kRootFolder, 0, u"", 99));
  EXPECT_EQ(HeaderOf(next).key, 99u);
  EXPECT_EQ(HeaderOf(next).code, 0x1011);

  server.FailNext(udm::kSelect, {ServerFault::Kind::Malformed});
  Bytes malformed = client.Call(Select(AccountModel::kRootFolder, 0, u""));
  EXPECT_EQ(WireReader(malformed).I32(20), 1);  // one entry claimed, none present
  EXPECT_EQ(HeaderOf(malformed).length, 12u);

  server.FailNext(udm::kSelect, {ServerFault::Kind::Drop});
  // Sent without Call, which would record a missing reply as a failure.
  client.Send(Select(AccountModel::kRootFolder, 0, u""));
  EXPECT_FALSE(client.Read());
  EXPECT_EQ(server.Requests().back().result, kNoReply);
}

TEST_F(UdmServerTest, FramesWithoutAnswerAreStillLogged) {
  Client client(server.Port());
  Bytes badCheck = Negotiate("ticket-1");
  // Damages the low byte of the check at +12. The server answers nothing but keeps the connection,
  // which the rest of the test goes on using.
  badCheck[12] ^= 0xFF;
  client.Send(badCheck);

  WireWriter statistics(udm::kHeaderSize + 64);
  // The check is 257 ^ 0x63 ^ 0 ^ 64 = 290.
  udm::WriteHeader(statistics, {udm::kVersion, udm::kStatistics, 0, 64, 290});
  statistics.U64(16, 65536);
  statistics.U32(52, 3);
  client.Send(statistics.bytes());

  // The recover-path request is also taken with header version 16.
  WireWriter makePath = Request(udm::kMakePath, 720, "/a/b");
  // Replaces the header that Request wrote, including its key. Token and signature stay valid
  // because the header is not signed.
  udm::WriteHeader(makePath,
                   {udm::kOldVersion, udm::kMakePath, 5, 720, udm::kOldVersion ^ udm::kMakePath ^ 5 ^ 720});
  makePath.Wide(216, u"/a/b", 260);
  Bytes made = client.Call(makePath.bytes());
  EXPECT_EQ(Ret(made), 0);
  EXPECT_EQ(WireReader(made).U64(20), model.FindPath(u"/a/b")->fileNo);
  WireWriter madeAgain = Request(udm::kMakePath, 720, "/a/b");  // and with the usual 257
  madeAgain.Wide(216, u"/a/b", 260);
  // Making the same path again answers the folder that already exists.
  EXPECT_EQ(WireReader(client.Call(madeAgain.bytes())).U64(20), model.FindPath(u"/a/b")->fileNo);

  std::vector<LoggedFrame> log = server.Requests();
  // The bad check, the statistics and the two path requests, in order of arrival.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].result, kNoReply);
  EXPECT_EQ(log[1].header.code, udm::kStatistics);
  udm::Statistics figures = udm::ReadStatistics(WireReader(log[1].bytes));
  EXPECT_EQ(figures.netRead, 65536u);
  EXPECT_EQ(figures.localHits, 3u);
  EXPECT_TRUE(server.WaitForRequests(udm::kStatistics, 1, 1s));
  EXPECT_EQ(server.CountOf(udm::kMakePath), 2u);
}

}  // namespace
}  // namespace fakecloud
