/*
 * Exercises the node path against loopback peers that play the directory and the data nodes,
 * comparing the records on the wire byte for byte. One fixture drives a data manager with a plain
 * scheduler, so that attached sockets and close errors can be inspected; a second drives a lone
 * node socket whose events are recorded; a third uses the file-open server's fake together with
 * the real data-socket handler. Replies come in on other threads, so tests wait for an answer, a
 * record or a closed connection before they check what followed. The clients are shared instances,
 * which the fixtures reset between tests.
 */
#include "CCDSFileDataManager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CCDSDataSocket.h"
#include "CCDSServiceSocket.h"
#include "CDataSockHandler.h"
#include "CDataSockManager.h"
#include "CFileManager.h"
#include "CIoManager.h"
#include "CResourceManager.h"
#include "CUFRServiceSocket.h"
#include "TestEnvironment.h"
#include "testsupport/BlockCacheTestSupport.h"
#include "testsupport/CdsTestPeer.h"
#include "testsupport/FileServiceTestFixture.h"
#include "testsupport/LoopbackListener.h"

using cds_test::CdsTestPeer;
using cds_test::Received;
using cds_test::Record;
using kc::testing::WaitUntil;

namespace {

constexpr uint32_t kAgentId = 0x0A0B0C0D;
// Both halves differ from zero, so the tests can see that records carry the low half alone,
// 0x55667788.
constexpr unsigned long long kStorageFileNo = 0x1122334455667788ull;
constexpr unsigned long long kUserFileNo = 901;
constexpr unsigned long long kFileSize = 2 * 65536 + 1;  // the last block holds one byte

// Expects an even number of digits without separators; each pair becomes one byte.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The bytes of a block of the file, as short as the file makes its last block.
std::string FileBlock(unsigned int block) {
  const std::vector<char> bytes = blockcache_test::BlockBytes(kStorageFileNo, block);
  // Block 2 starts at 131072 and gets length 1; block 3 would start at 196608, past the end, and
  // gets length 0 instead of an underflowing difference.
  const unsigned long long start = block * 65536ull;
  const std::size_t length = start >= kFileSize ? 0 : std::min<unsigned long long>(65536, kFileSize - start);
  return std::string(bytes.begin(), bytes.begin() + static_cast<long>(length));
}

// An entry is 56 bytes: address at 0, port at 4, kind at 28 and ordering value at 52. The gaps
// hold 0x5A rather than zeros, so that a field read from the wrong place gives a visibly wrong
// value.
std::string NodeEntry(unsigned short port, uint32_t kind, uint32_t order) {
  std::string entry;
  AppendFixed<uint32_t>(entry, htonl(INADDR_LOOPBACK));
  AppendFixed<uint16_t>(entry, port);
  entry += std::string(22, '\x5A');
  AppendFixed<uint32_t>(entry, kind);
  entry += std::string(20, '\x5A');
  AppendFixed<uint32_t>(entry, order);
  return entry;
}

// The node list of a file: its head names count nodes, whatever the entries that follow.
std::string NodeList(uint32_t fileNo, const std::vector<std::string>& entries, uint16_t count) {
  // The entries start at byte 16 of the body: the file number takes 4 bytes, then 8 zeros, the
  // 2-byte count and 2 zeros.
  std::string body;
  AppendFixed<uint32_t>(body, fileNo);
  body += std::string(8, '\0');
  AppendFixed<uint16_t>(body, count);
  body += std::string(2, '\0');
  for (const std::string& entry : entries) body += entry;
  return Record(1153, body);
}

std::string Result(int32_t value) {
  std::string body;
  AppendFixed<uint32_t>(body, static_cast<uint32_t>(value));
  return body;
}

// The directory service: accepts the registration and answers node requests with the entries
// for the file each names, announcing count nodes (all the entries unless given). Only the
// first request gets them, unless every request is to.
CdsTestPeer::Responder Directory(std::vector<std::string> entries, int count = -1, bool everyTime = false) {
  // Held through a shared pointer because the responder may be copied; all its copies must agree
  // on whether the first request has been answered.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  const auto announced = static_cast<uint16_t>(count < 0 ? entries.size() : count);
  return [entries, announced, answered, everyTime](const Received& record) -> std::vector<std::string> {
    if (record.type == 1150) return {Record(1102, Result(static_cast<int32_t>(kAgentId)))};
    // A node request's type field is 0x04570480, whose low 16 bits, 0x0480, are 1152. Without the
    // mask the request would go unanswered.
    if ((record.type & 0xFFFF) != 1152) return {};
    const uint32_t fileNo = GetFixed<uint32_t>(record.body, 0);
    // Later requests get an empty list, so a test in which the node's socket closes is not drawn
    // into connecting again.
    if (answered->exchange(true) && !everyTime) return {NodeList(fileNo, {}, 0)};
    return {NodeList(fileNo, entries, announced)};
  };
}

// A data node of the file: accepts the open and serves every block read, with a CRC that
// matches or not.
CdsTestPeer::Responder Node(bool goodCrc = true) {
  // An open (1300) is accepted with 1301. A read (1306) names its block in the first four body
  // bytes and gets that block in a 1304 record; with goodCrc false, the open still succeeds and
  // just the block is damaged.
  return [goodCrc](const Received& record) -> std::vector<std::string> {
    if (record.type == 1300) return {Record(1301, "")};
    if (record.type == 1306) return {Record(1304, FileBlock(GetFixed<uint32_t>(record.body, 0)), goodCrc)};
    return {};
  };
}

// The first answer to the call; ret 1 when none came in time.
file_test::Answer FirstAnswer(file_test::RecordingOwner& owner, unsigned int callId) {
  WaitUntil([&] { return !owner.Answers(callId).empty(); });
  const std::vector<file_test::Answer> answers = owner.Answers(callId);
  // The value 1 differs from success, 0, and from the negative error codes, so a missing answer
  // cannot pass for either.
  return answers.empty() ? file_test::Answer{1, {}, 0} : answers.front();
}

std::string Text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A plain scheduler in place of the file's data-socket handler: one piece per read (the tests
// read within a block), served by the first ready idle socket, nodes asked for when there is no
// socket. It notes the sockets attached and the close events.
class PlainHandler : public CDataSockHandlerBase {
 public:
  explicit PlainHandler(CFileDataManager& parent) : m_parent(parent) {}
  ~PlainHandler() override { m_sockets.CloseAllSocket(true); }

  void PushReadBlockList(unsigned int callId, int clientType, long long offset, unsigned int size,
                         unsigned char* buffer, const char* snack, const char* auth) override {
    auto request = std::make_unique<REQUEST_BLOCK>();
    request->callId = callId;
    request->clientType = clientType;
    request->messageType = REQUEST_BLOCK::kMessageRead;
    request->offset = offset;
    request->size = size;
    request->buffer = buffer;
    // A read at 65636 belongs to block 1. As the request is not split, copyLength is the whole
    // size, which holds only for reads that stay within one block.
    request->blockNumber = static_cast<unsigned long long>(offset) / 65536;
    request->copyLength = size;
    request->snack = snack ? snack : "";
    request->auth = auth ? auth : "";
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(request));
  }
  void ProcessDataBlock() override {
    std::lock_guard lock(m_mutex);
    while (!m_queue.empty()) {
      // The queue is left as it is: the event of a node becoming ready calls this method again.
      if (m_sockets.GetSocketCnt() == 0) {
        m_parent.NodeRequest();
        return;
      }
      const std::shared_ptr<CDataSocket> socket = m_sockets.GetDataSocket();
      // Sockets exist but none can take a read now; the next ready, reply or close event brings
      // the control back here.
      if (!socket) return;
      REQUEST_BLOCK* request = m_queue.front().get();
      // Moved before the read is sent, so that ReadResponse and CloseEventSocket find it by socket
      // id. Moving the unique_ptr leaves the request object where it is, so the raw pointer taken
      // above stays valid.
      m_onWire[socket->GetSocketID()] = std::move(m_queue.front());
      m_queue.pop_front();
      // Set before the read goes out, because the socket treats a block that arrives while it is
      // unused as an error and closes.
      socket->m_bUsed = true;
      socket->ReadBlock(request);
    }
  }
  void PopfrontBlockList(unsigned int callId) override {
    std::lock_guard lock(m_mutex);
    if (!m_queue.empty() && m_queue.front()->callId == callId) m_queue.pop_front();
  }
  void ReadResponse(unsigned int socketId) override {
    std::lock_guard lock(m_mutex);
    const std::shared_ptr<CDataSocket> socket = m_sockets.GetDataSocket(socketId);
    auto it = m_onWire.find(socketId);
    // A reply is ignored when its socket is already detached or has no read out.
    if (!socket || it == m_onWire.end()) return;
    const REQUEST_BLOCK& request = *it->second;
    if (socket->GetError() == 0)
      m_parent.NotifyReadComplete(request.callId, request.buffer, request.size);
    else
      m_parent.NotifyErrorMsg(request.callId, socket->GetError());
    // Erased after the notification, which still uses the request. The socket's pointer to it is
    // cleared next, under the same lock, before the socket is offered for another read.
    m_onWire.erase(it);
    socket->m_pReqBlock = nullptr;
    socket->m_bUsed = false;
  }
  void CloseEventSocket(unsigned int socketId) override {
    std::lock_guard lock(m_mutex);
    const std::shared_ptr<CDataSocket> socket = m_sockets.GetDataSocket(socketId);
    if (!socket) return;
    // Noted before the socket is detached, so the tests can tell which check ended the connection.
    m_closeErrors.push_back(socket->GetError());
    if (auto it = m_onWire.find(socketId); it != m_onWire.end()) {
      // The interrupted read goes back to the front, ahead of later ones, and is not answered
      // here; it waits for another node.
      m_queue.push_front(std::move(it->second));
      m_onWire.erase(it);
    }
    m_sockets.DattatchDataSocket(socket);
  }
  void AttachSocket(const std::shared_ptr<CDataSocket>& socket) override {
    std::lock_guard lock(m_mutex);
    // This second list keeps sockets reachable for the tests even after they have been detached.
    m_attached.push_back(socket);
    m_sockets.AttatchDataSocket(socket);
  }
  unsigned int GetDataSocketCnt() override { return m_sockets.GetSocketCnt(); }
  bool DestroyHandler(bool stop) override { return m_sockets.CloseAllSocket(stop); }

  std::vector<std::shared_ptr<CDataSocket>> Attached() {
    std::lock_guard lock(m_mutex);
    return m_attached;
  }
  std::vector<int> CloseErrors() {
    std::lock_guard lock(m_mutex);
    return m_closeErrors;
  }

 private:
  CFileDataManager& m_parent;
  std::mutex m_mutex;
  CDataSockManager m_sockets;
  std::deque<std::unique_ptr<REQUEST_BLOCK>> m_queue;
  std::map<unsigned int, std::unique_ptr<REQUEST_BLOCK>> m_onWire;
  std::vector<std::shared_ptr<CDataSocket>> m_attached;
  std::vector<int> m_closeErrors;
};

// Connects the directory client to the service and waits for the registration.
void Register(CdsTestPeer& directory) {
  // A failed ASSERT ends this helper alone; the calling test runs on and then fails at its own
  // waits.
  ASSERT_TRUE(CCDSServiceSocket::Instance()->Create("127.0.0.1", directory.port(), 70000));
  ASSERT_TRUE(WaitUntil([] { return CCDSServiceSocket::Instance()->GetConnectState() == 1; }));
}

class CdsTransferTest : public ::testing::Test {
 protected:
  CdsTransferTest() {
    manager_ = std::make_shared<CCDSFileDataManager>(&fileManager_, [this](CFileDataManager& parent) {
      auto handler = std::make_unique<PlainHandler>(parent);
      // The manager owns the handler and this is just a view of it, valid until the manager is
      // destroyed. Start, called below, runs this factory, so the pointer is set before a test
      // body begins.
      handler_ = handler.get();
      return handler;
    });
    manager_->Start();
    CFileInfo& info = *manager_->GetFileInfo();
    info.userFileNo = kUserFileNo;
    info.storageFileNo = kStorageFileNo;
    info.SetFileSize(kFileSize);
    info.openClientType = CResourceManager::kTypeCacheFile;
  }
  ~CdsTransferTest() override {
    // The manager is stopped and released before the clients, the cache and the I/O service it
    // works with are reset.
    manager_->Stop();
    manager_.reset();
    CCDSServiceSocket::ResetInstance();
    CUFRServiceSocket::ResetInstance();
    CResourceManager::ResetManager();
    CIoManager::StopService();
    CIoManager::ResetManager();
  }

  // The file as open at the file-open server.
  void MarkOpen() { manager_->GetFileInfo()->fileOpen = 1; }

  int Read(unsigned int callId, long long offset, unsigned int size, std::vector<unsigned char>& buffer) {
    // The filler 0xEE makes bytes that were not copied show up. The buffer must outlive the call,
    // since the block is written to it when the reply arrives.
    buffer.assign(size, 0xEE);
    return manager_->Read(callId, CResourceManager::kTypeCacheFile, kUserFileNo, offset, size, buffer.data(),
                          "snack", "auth");
  }

  kc::testing::TempHome home_;
  file_test::RecordingOwner owner_;
  CFileManager fileManager_{&owner_, nullptr};
  PlainHandler* handler_ = nullptr;
  std::shared_ptr<CCDSFileDataManager> manager_;
};

TEST(CdsRecords, TheLastBlockOfAFileNeverUnderflows) {
  // The expected value is (size - 1) / 65536, with 0 for an empty file. So 65536 bytes still end
  // in block 0, 65537 reach block 1, and 2^40 + 1 bytes end in block 2^24, which exceeds 16 bits.
  const std::vector<std::pair<unsigned long long, uint32_t>> cases = {
      {0, 0}, {1, 0}, {65536, 0}, {65537, 1}, {131072, 1}, {131073, 2}, {(1ull << 40) + 1, 1u << 24}};
  for (const auto& [size, last] : cases) EXPECT_EQ(CdsLastBlock(size), last) << size;
}

TEST_F(CdsTransferTest, NodesServeReadsToTheFileInTheirOrderAndTheRecordsMatchTheirBytes) {
  CdsTestPeer greater(Node());
  CdsTestPeer lesser(Node());
  CdsTestPeer otherKind(Node());
  // The lesser node is listed first and the node of kind 3 has the greatest ordering value, so
  // neither the list's own order nor the value alone would give the expected result.
  CdsTestPeer directory(Directory({NodeEntry(lesser.port(), 1, 5), NodeEntry(otherKind.port(), 3, 99),
                                   NodeEntry(greater.port(), 17, 9)}));
  Register(directory);
  EXPECT_EQ(CCDSServiceSocket::Instance()->GetAgentId(), kAgentId);
  ASSERT_EQ(directory.Records(1150).size(), 1u);
  // The header is four little-endian numbers: version 0x03010000, type 0x47E (1150), length 0x40,
  // and their XOR, 0x0301043E. The body's 64 bytes and the CRC follow.
  EXPECT_EQ(
      directory.Records(1150)[0].raw,
      FromHex("000001037E040000400000003E04010300000000000000000000000000000000000000000000000000000000000000"
              "000000000000000000000000000000000000000000AC26000000000000000000009C56FB90"));
  MarkOpen();

  std::vector<unsigned char> buffer;
  // Offset 65636 is byte 100 of block 1, so the answer must be cut from the middle of the block.
  ASSERT_EQ(Read(501, 65536 + 100, 1000, buffer), 0);
  const file_test::Answer answer = FirstAnswer(owner_, 501);
  EXPECT_EQ(answer.ret, 0);
  EXPECT_EQ(Text(answer.data), FileBlock(1).substr(100, 1000));

  // The node request names the file, its last block and the agent id the service gave.
  const std::vector<Received> requests = directory.Records(0x04570480);
  ASSERT_EQ(requests.size(), 1u);
  // After the 16 header bytes come the file number 0x55667788, the size as 0 and 0x20001, and 3500
  // (0x0DAC), which is kNodeRequestSpeed. The last block is 2, as (131073 - 1) / 65536 gives.
  EXPECT_EQ(requests[0].raw,
            FromHex("00000103800457042C000000AC045607887766550000000001000200AC0D0000020000000000000000"
                    "0000000D0C0B0A020000000000000000000000FE25A5D1"));
  // Kinds 1 and 17 are kept, the greater ordering value first; each node gets the file's open.
  EXPECT_EQ(otherKind.Accepted(), 0);
  // The read can be answered by one node while the other is still connecting, so both opens are
  // waited for.
  ASSERT_TRUE(
      WaitUntil([&] { return greater.Records(1300).size() == 1 && lesser.Records(1300).size() == 1; }));
  const std::string open =
      FromHex("00000103140500001000000004050103887766550000000001000200650001006A59617E");
  EXPECT_EQ(greater.Records(1300)[0].raw, open);
  EXPECT_EQ(lesser.Records(1300)[0].raw, open);
  const auto attached = handler_->Attached();
  // Attachment order is checked rather than the order of connecting, which depends on timing.
  ASSERT_EQ(attached.size(), 2u);
  EXPECT_EQ(attached[0]->GetEndpointPort(), greater.port());
  EXPECT_EQ(attached[1]->GetEndpointPort(), lesser.port());

  // Whichever node accepts its open first serves the read, so the records of both are gathered and
  // exactly one is expected.
  std::vector<Received> reads = greater.Records(1306);
  for (const Received& read : lesser.Records(1306)) reads.push_back(read);
  ASSERT_EQ(reads.size(), 1u);
  // The body's 12 bytes are block 1, the value 3500 (0x0DAC) and the token derived from the two;
  // the last four bytes are the CRC.
  EXPECT_EQ(reads[0].raw, FromHex("000001031A0500000C0000001605010301000000AC0D00001A04105871860F58"));

  // The block is kept in the cache; the file's short last block cuts the read.
  std::vector<char> cached(65536);
  // Cut to the length Load returned, so a block stored short would differ in the comparison.
  cached.resize(CResourceManager::GetInstance()->Load(kStorageFileNo, 1, 65536, cached.data()));
  EXPECT_EQ(std::string(cached.begin(), cached.end()), FileBlock(1));
  // Just one byte of the file lies at 131072, so a read of 100 bytes there is answered with that
  // byte.
  ASSERT_EQ(Read(502, 2 * 65536, 100, buffer), 0);
  const file_test::Answer tail = FirstAnswer(owner_, 502);
  EXPECT_EQ(tail.ret, 0);
  EXPECT_EQ(Text(tail.data), FileBlock(2));
}

TEST_F(CdsTransferTest, ABlockWhoseCrcDoesNotMatchClosesTheNodeSocketWithMinus909) {
  CdsTestPeer node(Node(false));
  // The directory names the node once, so after the close there is no socket left and the read
  // stays queued.
  CdsTestPeer directory(Directory({NodeEntry(node.port(), 1, 1)}));
  Register(directory);
  MarkOpen();
  std::vector<unsigned char> buffer;
  ASSERT_EQ(Read(601, 0, 10, buffer), 0);
  ASSERT_TRUE(WaitUntil([&] { return node.Closed() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return !handler_->CloseErrors().empty(); }));
  EXPECT_EQ(handler_->CloseErrors()[0], -909);
  // The failed block ended the connection, not the read: the plain handler put the request back in
  // its queue. Nor was the block cached, because the CRC is compared before the data is used.
  EXPECT_EQ(owner_.Answers(601).size(), 0u);
  EXPECT_FALSE(CResourceManager::GetInstance()->HasBlock(kStorageFileNo, 0));
}

// A node socket on its own, its events going to a recording data manager.
class CdsNodeSocketTest : public ::testing::Test {
 protected:
  ~CdsNodeSocketTest() override {
    if (socket_) socket_->Stop();
    socket_.reset();
    CIoManager::StopService();
    CIoManager::ResetManager();
  }

  // Connects to a node that answers the open with the given bytes.
  void ConnectToNodeAnswering(CdsTestPeer& node) {
    // Called again in a loop, this replaces the socket of the previous case. The two zeros ask for
    // no wait between attempts and no retries.
    socket_ = std::make_shared<CCDSDataSocket>(manager_, manager_->GetFileInfo(), CUtility::GetSocketID());
    socket_->ConnectTo("127.0.0.1", node.port(), 0, 0);
  }

  static CdsTestPeer::Responder AnswerOpenWith(std::string bytes) {
    return [bytes](const Received& record) -> std::vector<std::string> {
      if (record.type == 1300) return {bytes};
      return {};
    };
  }

  // The socket holds the manager weakly, so the fixture has to keep it alive for the events to be
  // recorded.
  std::shared_ptr<file_test::RecordingDataManager> manager_ =
      std::make_shared<file_test::RecordingDataManager>();
  std::shared_ptr<CCDSDataSocket> socket_;
};

TEST_F(CdsNodeSocketTest, ARecordThatIsNotSoundClosesTheSocketWithItsError) {
  std::string badCheck = Record(1301, "");
  // Byte 12 is where the header's check value starts; flipping one bit breaks it and leaves the
  // other fields intact.
  badCheck[12] ^= 1;
  std::string oversize = Record(1301, "").substr(0, 16);
  // One more than the 66080 bytes that remain of the 66084-byte buffer after the 4-byte CRC. The
  // check value is recomputed so that the length is all that is wrong, and no body is sent, as the
  // header alone must end the connection.
  const uint32_t length = 66081;
  const uint32_t check = 0x03010000u ^ 1301u ^ length;
  std::memcpy(oversize.data() + 8, &length, 4);
  std::memcpy(oversize.data() + 12, &check, 4);
  struct Case {
    const char* name;
    std::string reply;
    int error;
  };
  // The first three cases use the open's acknowledgement, 1301, so a missed check would make the
  // socket ready. The last two records are sound but come while no read is out, which gives -914
  // whatever their type.
  const Case cases[] = {
      {"check", badCheck, -906},
      {"version", Record(1301, "", true, 0x03020000), -907},
      {"crc", Record(1301, "", false), -909},
      {"body beyond the buffer", oversize, -1},
      {"block while no read is out", Record(1304, "abc"), -914},
      {"unknown type while no read is out", Record(1999, ""), -914},
  };
  for (const Case& c : cases) {
    CdsTestPeer node(AnswerOpenWith(c.reply));
    ConnectToNodeAnswering(node);
    EXPECT_EQ(manager_->Take(CFileDataManager::kEventSocketClosed).event,
              CFileDataManager::kEventSocketClosed)
        << c.name;
    // The error is set before the close event is raised, so it can be read as soon as the event is
    // in.
    EXPECT_EQ(socket_->GetError(), c.error) << c.name;
    EXPECT_FALSE(socket_->InitComplete()) << c.name;
  }
}

TEST_F(CdsNodeSocketTest, TheOpenAcceptedMakesTheSocketReadyAndANodeErrorWhileIdleIsOnlyNoted) {
  // Both records go out in one reply, the error first. The acknowledgement can be handled only if
  // the socket kept reading after the error, so the ready event proves that the connection
  // survived it.
  CdsTestPeer node(AnswerOpenWith(Record(1305, Result(-3)) + Record(1301, "")));
  ConnectToNodeAnswering(node);
  EXPECT_EQ(manager_->Take(CFileDataManager::kEventBlockOpenDone).event,
            CFileDataManager::kEventBlockOpenDone);
  EXPECT_TRUE(socket_->InitComplete());
  EXPECT_EQ(socket_->GetError(), 0);
  EXPECT_EQ(manager_->Count(CFileDataManager::kEventSocketClosed), 0);
}

// A list announcing more nodes than its body holds gives only the whole entries.
TEST_F(CdsTransferTest, TheNodeCountIsBoundedByTheBody) {
  CdsTestPeer node(Node());
  // The list announces 40 nodes but holds one entry of 56 bytes and a remainder of 52, four short
  // of a second entry. One socket must come of it.
  CdsTestPeer directory(Directory({NodeEntry(node.port(), 1, 1), std::string(52, '\x11')}, 40));
  Register(directory);
  MarkOpen();
  std::vector<unsigned char> buffer;
  ASSERT_EQ(Read(701, 5, 10, buffer), 0);
  EXPECT_EQ(Text(FirstAnswer(owner_, 701).data), FileBlock(0).substr(5, 10));
  EXPECT_EQ(handler_->Attached().size(), 1u);
}

TEST_F(CdsTransferTest, WritesAndReadsOutOfRangeAreRefused) {
  // One byte beyond a block, to back the case that exceeds the size limit.
  std::vector<unsigned char> buffer(65537);
  EXPECT_EQ(manager_->Write(1, 1, kUserFileNo, 0, 10, buffer.data(), "s", "a", {}), -1);
  struct Case {
    unsigned long long userFileNo;
    long long offset;
    unsigned int size;
  };
  // Each case spoils one value of a read that would otherwise be accepted: the file number, the
  // offset or the size.
  for (const Case& c : {Case{kUserFileNo + 1, 0, 10}, Case{kUserFileNo, -1, 10}, Case{kUserFileNo, 0, 65537}})
    EXPECT_EQ(manager_->Read(2, 1, c.userFileNo, c.offset, c.size, buffer.data(), "s", "a"), -1) << c.offset;
  // Refusals are told by the return value alone; an additional answer would complete the call
  // twice.
  EXPECT_EQ(owner_.Answers(1).size() + owner_.Answers(2).size(), 0u);
}

TEST_F(CdsTransferTest, AReadWithoutTheDirectoryIsNotSent) {
  MarkOpen();
  std::vector<unsigned char> buffer;
  // The read is accepted and stays queued, though no directory is connected. The failed node
  // request must leave neither its mark nor a pending entry, or later requests could be taken for
  // repeats.
  ASSERT_EQ(Read(801, 0, 10, buffer), 0);
  EXPECT_EQ(manager_->GetFileInfo()->nodeRequest, 0);
  EXPECT_EQ(CCDSServiceSocket::Instance()->GetPendingList().GetSize(), 0u);
}

// The directory went away after the registration: the request is dropped unsent.
// The directory registers the agent and leaves node requests unanswered; the connection then
// hands the request back as one it could not send.
TEST_F(CdsTransferTest, ANodeRequestThatIsNotSentClearsItsMarkAndReportsMinus916) {
  CdsTestPeer directory([](const Received& record) -> std::vector<std::string> {
    if (record.type == 1150) return {Record(1102, Result(static_cast<int32_t>(kAgentId)))};
    return {};
  });
  Register(directory);
  MarkOpen();
  std::vector<unsigned char> buffer;
  ASSERT_EQ(Read(851, 0, 10, buffer), 0);
  // Waits until the request is out, so that its mark and pending entry exist before the record is
  // handed back as unsent.
  ASSERT_TRUE(WaitUntil([&] { return directory.Records(0x04570480).size() == 1; }));
  std::string unsent = directory.Records(0x04570480)[0].raw;
  CCDSServiceSocket::Instance()->OnSendTimeout(reinterpret_cast<unsigned char*>(unsent.data()));
  // The answer comes under call id 0: NodeRequest sets no call id on its entry, as the request
  // belongs to the file and not to one read.
  EXPECT_EQ(FirstAnswer(owner_, 0).ret, -916);
  EXPECT_EQ(manager_->GetFileInfo()->nodeRequest, 0);
  EXPECT_EQ(CCDSServiceSocket::Instance()->GetPendingList().GetSize(), 0u);
}

TEST_F(CdsTransferTest, ClosingWithNodeSocketsAnswersOnceTheLastIsGone) {
  CdsTestPeer first(Node());
  CdsTestPeer second(Node());
  CdsTestPeer directory(Directory({NodeEntry(first.port(), 1, 2), NodeEntry(second.port(), 1, 1)}));
  Register(directory);
  MarkOpen();
  std::vector<unsigned char> buffer;
  ASSERT_EQ(Read(901, 0, 10, buffer), 0);
  ASSERT_EQ(FirstAnswer(owner_, 901).ret, 0);
  // The read needs one node only, so the other may still be connecting when it is answered. The
  // close is meant to find two sockets to work through.
  ASSERT_TRUE(WaitUntil([&] { return first.Accepted() + second.Accepted() == 2; }));

  // The return value says that the close has begun; the answer to call 902 follows from the event
  // of the last socket to close.
  EXPECT_EQ(manager_->FileClose(902, 1), 0);
  EXPECT_EQ(FirstAnswer(owner_, 902).ret, 0);
  EXPECT_TRUE(WaitUntil([&] { return first.Closed() + second.Closed() == 2; }));
  EXPECT_TRUE(manager_->IsDataSocketEmpty());
}

// Service records are used only whole: the right length, version, check and CRC.
TEST(CdsServiceRecords, OnlyWholeSoundRecordsAreUsed) {
  CCDSServiceSocket service;
  std::string good = Record(1151, Result(77));
  // The damaged record carries 66 and the good one 77, so the agent id would show which of them
  // had been taken.
  std::string badCrc = Record(1151, Result(66), false);
  std::string badVersion = good;
  // Byte 3 is the top byte of the little-endian version, so 0x03010000 turns into 0x04010000.
  badVersion[3] = 0x04;
  std::string badCheck = good;
  badCheck[12] ^= 1;
  for (std::string* record : {&badCrc, &badVersion, &badCheck}) {
    service.OnReceive(reinterpret_cast<unsigned char*>(record->data()),
                      static_cast<unsigned int>(record->size()));
    EXPECT_EQ(service.GetConnectState(), 0u);
  }
  // The same sound record, announced one byte short, must be ignored as well.
  service.OnReceive(reinterpret_cast<unsigned char*>(good.data()),
                    static_cast<unsigned int>(good.size() - 1));
  EXPECT_EQ(service.GetConnectState(), 0u);
  EXPECT_EQ(service.GetAgentId(), CCDSServiceSocket::kUnregisteredAgentId);
  // Accepted whole, it shows that the earlier refusals came from the damage and not from the
  // record's type. The agent id and the connect state change together.
  service.OnReceive(reinterpret_cast<unsigned char*>(good.data()), static_cast<unsigned int>(good.size()));
  EXPECT_EQ(service.GetConnectState(), 1u);
  EXPECT_EQ(service.GetAgentId(), 77u);
}

TEST(CdsServiceRecords, ALengthBeyondTheReceiveBufferIsNoFrame) {
  CCDSServiceSocket service;
  ASSERT_TRUE(service.Create("127.0.0.1", kc::testing::LoopbackListener(false).port(), 2048));
  // With a 2048-byte buffer, a length of 2028 plus 20 for header and CRC just fits, and 2029 is
  // one too many. Adding 20 to 0xFFFFFFF0 would wrap to 4 in 32 bits and look like a small frame,
  // so it must give 0.
  for (const uint32_t length : {2028u, 2029u, 0xFFFFFFF0u}) {
    std::string head = Record(1153, "").substr(0, 16);
    std::memcpy(head.data() + 8, &length, 4);
    const unsigned int expected = length <= 2028 ? length + 20 : 0;
    EXPECT_EQ(service.GetProtocolSize(reinterpret_cast<unsigned char*>(head.data())), expected) << length;
  }
}

// Through the fake file-open server and the file's own data-socket handler: the open that a
// read needs, the file manager's own, and reads served by the nodes.
class CdsOpenTest : public file_test::FileServiceTest {
 protected:
  ~CdsOpenTest() override {
    // Runs before the base fixture is torn down, so the managers are gone while the fake servers
    // and the owner still exist.
    for (const auto& manager : managers_) manager->Stop();
    managers_.clear();
    CCDSServiceSocket::ResetInstance();
  }

  // A manager of a seeded file, its record filled as the file manager fills it at open.
  std::shared_ptr<CCDSFileDataManager> MakeManager() {
    auto manager = std::make_shared<CCDSFileDataManager>(&fileManager_, CDataSockHandler::Make);
    manager->Start();
    CFileInfo& info = *manager->GetFileInfo();
    info.userFileNo = seeded_.fileNo;
    info.storageType = CFileInfo::kStorageTypeServed;
    info.SetFileSize(kFileSize);
    info.openClientType = CResourceManager::kTypeCacheFile;
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns a
    // manager.
    EXPECT_EQ(CUtility::DecSnackData(m_snack.c_str(), info.snackInfo), 0);
    info.SetRequestTexts(m_snack.c_str(), "auth");
    managers_.push_back(manager);
    return manager;
  }

  std::vector<file_test::Answer> AnswersOf(unsigned int callId) {
    // Waits for the first answer and then returns all that have come in, so a call answered twice
    // can be noticed.
    FirstAnswer(m_owner, callId);
    return m_owner.Answers(callId);
  }

  CFileManager fileManager_{&m_owner, nullptr};
  const fakecloud::Entry seeded_ =
      Model().SeedFile(Model().RootFolder(), u"nodes.bin", std::string(kFileSize, 'n'));
  std::vector<std::shared_ptr<CCDSFileDataManager>> managers_;
};

TEST_F(CdsOpenTest, AReadOfAFileNotYetOpenOpensItAndIsAnsweredFromTheNodes) {
  CdsTestPeer node(Node());
  CdsTestPeer directory(Directory({NodeEntry(node.port(), 1, 1)}));
  Register(directory);
  const auto manager = MakeManager();

  std::vector<unsigned char> buffer(1000);
  ASSERT_EQ(manager->Read(31, 1, seeded_.fileNo, 100, 1000, buffer.data(), m_snack.c_str(), "auth"), 0);
  const std::vector<file_test::Answer> answers = AnswersOf(31);
  // A single answer: the open that the read set off is not reported as a call of its own.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].ret, 0);
  EXPECT_EQ(Text(answers[0].data), FileBlock(0).substr(100, 1000));

  const CFileInfo& info = *manager->GetFileInfo();
  EXPECT_EQ(info.fileOpen, 1);
  EXPECT_EQ(info.storageFileNo, seeded_.storageFileNo);
  ASSERT_EQ(node.Records(1300).size(), 1u);
  // MakeManager leaves the storage number unset, so the value in the node's open record came with
  // the file-open server's reply.
  EXPECT_EQ(GetFixed<uint32_t>(node.Records(1300)[0].body, 0), static_cast<uint32_t>(seeded_.storageFileNo));
}

TEST_F(CdsOpenTest, TheOpenCallIsAnsweredByTheServersReplyAndARefusalIsMinus912) {
  using fakecloud::ServerFault;
  struct Case {
    const char* name;
    bool byRead;
    bool refused;
    int expected;
  };
  const Case cases[] = {
      {"open call refused", false, true, -912},
      {"a read's open refused", true, true, -912},
      {"open call accepted", false, false, 0},
  };
  unsigned int callId = 40;
  for (const Case& c : cases) {
    // A new manager per case, because one whose file is already open would not send the open
    // again.
    const auto manager = MakeManager();
    // The server's own code, -925, is not passed on: both ways of opening report -912.
    if (c.refused) m_cloud.Ufr().FailNext(UFR_OPEN, {ServerFault::Kind::Result, -925});
    std::vector<unsigned char> buffer(10);
    ++callId;
    if (c.byRead) {
      ASSERT_EQ(manager->Read(callId, 1, seeded_.fileNo, 0, 10, buffer.data(), m_snack.c_str(), "auth"), 0);
    } else {
      ASSERT_EQ(manager->FileOpen(callId, false), 0);
    }
    const std::vector<file_test::Answer> answers = AnswersOf(callId);
    ASSERT_EQ(answers.size(), 1u) << c.name;
    EXPECT_EQ(answers[0].ret, c.expected) << c.name;
    // A refused open must leave the file closed, so that a later read can ask for it again.
    EXPECT_EQ(manager->GetFileInfo()->fileOpen, c.refused ? 0 : 1) << c.name;
  }
}

TEST_F(CdsOpenTest, WithoutTheFileOpenLinkAnOpenIsAnsweredMinus912AtOnce) {
  // The fresh instance has no connection, so sending the open fails inside the call.
  CUFRServiceSocket::ResetInstance();
  const auto manager = MakeManager();
  std::vector<unsigned char> buffer(10);
  EXPECT_EQ(manager->FileOpen(51, false), -912);
  // Unlike FileOpen, the read returns 0 and its failure is told by the answer alone.
  ASSERT_EQ(manager->Read(52, 1, seeded_.fileNo, 0, 10, buffer.data(), m_snack.c_str(), "auth"), 0);
  // No waiting is needed: the answers are given before FileOpen and Read return.
  EXPECT_EQ(m_owner.Answers(51).size(), 1u);
  EXPECT_EQ(m_owner.Answers(51)[0].ret, -912);
  EXPECT_EQ(m_owner.Answers(52).size(), 1u);
  EXPECT_EQ(m_owner.Answers(52)[0].ret, -912);
}

TEST_F(CdsOpenTest, AReadAcrossTwoBlocksIsAnsweredOnceAndThenFromTheCache) {
  CdsTestPeer node(Node());
  CdsTestPeer directory(Directory({NodeEntry(node.port(), 17, 1)}));
  Register(directory);
  const auto manager = MakeManager();
  // The range takes 65436 bytes from block 0 (65536 - 100) and the first 100 bytes of block 1.
  const std::string expected = (FileBlock(0) + FileBlock(1)).substr(100, 65536);

  for (unsigned int callId : {61u, 62u}) {
    std::vector<unsigned char> buffer(65536);
    ASSERT_EQ(manager->Read(callId, 1, seeded_.fileNo, 100, 65536, buffer.data(), m_snack.c_str(), "auth"),
              0);
    const std::vector<file_test::Answer> answers = AnswersOf(callId);
    ASSERT_EQ(answers.size(), 1u) << callId;
    EXPECT_EQ(answers[0].ret, 0);
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 64 KB.
    EXPECT_TRUE(Text(answers[0].data) == expected) << callId;
  }
  // Two block reads in all, one for each block: the first call fetched them and the second caused
  // no further traffic.
  EXPECT_EQ(node.Records(1306).size(), 2u);
}

TEST_F(CdsOpenTest, BlocksThatKeepFailingTheirCrcFailTheReadWithMinus909) {
  CdsTestPeer node(Node(false));
  // The list is given every time, because each bad block closes the node's socket and the handler
  // needs the node named again to go on trying.
  CdsTestPeer directory(Directory({NodeEntry(node.port(), 1, 1)}, -1, true));
  Register(directory);
  const auto manager = MakeManager();
  std::vector<unsigned char> buffer(10);
  ASSERT_EQ(manager->Read(71, 1, seeded_.fileNo, 0, 10, buffer.data(), m_snack.c_str(), "auth"), 0);
  const std::vector<file_test::Answer> answers = AnswersOf(71);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].ret, -909);
  // The block is fetched five times before the read is given up, and the answer then carries the
  // last socket's error, -909.
  EXPECT_EQ(node.Records(1306).size(), 5u);
  EXPECT_FALSE(CResourceManager::GetInstance()->HasBlock(seeded_.storageFileNo, 0));
}

}  // namespace
