// The block data socket against the fake storage server (and, for the peer side of the
// protocol, against a test playing the peer): uploads and reads of signed blocks, the storage
// server's refusals, and replies that must close the socket.
#include "CPlxDataSocket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CAcceptor.h"
#include "EngineResult.h"
#include "testsupport/FileServiceTestFixture.h"

namespace {

using fakecloud::ServerFault;
using fakecloud::StorageServer;
using file_test::FileServiceTest;
using file_test::Pattern;
using file_test::RecordingDataManager;
using Kind = ServerFault::Kind;
using Bytes = std::vector<unsigned char>;

constexpr int kReadReply = CFileDataManager::kEventReadReply;
constexpr int kWriteReply = CFileDataManager::kEventWriteReply;
constexpr int kClosed = CFileDataManager::kEventSocketClosed;

// The pieces of a read, one per block it touches, cut as the data-socket handler cuts them.
std::vector<REQUEST_BLOCK> ReadPieces(long long offset, unsigned int size, unsigned char* buffer,
                                      const std::string& snack) {
  // A read covers at most one block's length, so it touches one block or two. The first piece
  // describes the whole read, and its copyLength is cut back when the read runs on into the next
  // block.
  REQUEST_BLOCK first;
  first.messageType = REQUEST_BLOCK::kMessageRead;
  first.clientType = 1;
  first.offset = offset;
  first.size = size;
  first.buffer = buffer;
  first.snack = snack;
  first.blockNumber = offset / kBlockSize;
  // Block of the last byte minus block of the first. A read of kBlockSize bytes at offset 100 ends
  // at byte kBlockSize + 99, in block 1, so one extra block is counted. Taking a size of at least
  // 1 matters for an empty read at the start of a block, whose last byte would otherwise fall in
  // the block before and give -1.
  first.extraBlocks = static_cast<int>((offset + std::max(size, 1u) - 1) / kBlockSize - offset / kBlockSize);
  first.copyLength = first.extraBlocks ? kBlockSize - offset % kBlockSize : size;
  std::vector<REQUEST_BLOCK> pieces{first};
  if (first.extraBlocks) {
    // Both pieces carry the offset, size and buffer of the whole read and differ in which block
    // they fetch and where its bytes go. For the read at offset 100, the first piece copies
    // kBlockSize - 100 bytes and the second puts the last 100 behind them.
    REQUEST_BLOCK second = first;
    second.blockNumber += 1;
    second.pieceIndex = 1;
    second.bufferOffset = first.copyLength;
    second.copyLength = size - first.copyLength;
    pieces.push_back(second);
  }
  return pieces;
}

// The request points into data without copying it, so data has to live until the write has been
// answered. The juice is a fixed array, and strnlen keeps the copy inside it should it have no
// terminator.
REQUEST_BLOCK WriteRequest(const CFileInfo& info, long long offset, Bytes& data) {
  REQUEST_BLOCK request;
  request.messageType = REQUEST_BLOCK::kMessageWrite;
  request.clientType = 1;
  request.offset = offset;
  request.size = static_cast<unsigned int>(data.size());
  request.buffer = data.data();
  request.snack = info.snack;
  request.juice = std::string(info.juice, strnlen(info.juice, sizeof info.juice));
  return request;
}

class DataSocketTest : public FileServiceTest {
 protected:
  // A finished file holding contents; a reader of it with its data socket ready.
  std::shared_ptr<CPlxDataSocket> Reader(const std::string& contents) {
    // The counter gives each file of a test a name of its own: ra, rb, rc and so on.
    // RepliesThatDoNotFitCloseTheSocket calls this once for each of its cases.
    const fakecloud::Entry entry =
        Model().SeedFile(Model().RootFolder(), u"r" + std::u16string(1, u'a' + m_files++), contents);
    m_reader = Manager(entry.fileNo, false);
    return OpenForTransfer(m_reader);
  }

  // Sends every piece of the read and waits for each reply; the bytes delivered, as the last
  // piece reports them.
  unsigned int Read(CPlxDataSocket& socket, long long offset, unsigned int size, unsigned char* buffer) {
    // One piece is on its way at a time, because the next is sent after the reply to the last. A
    // reply rewrites the piece's size with the length of the whole read so far, not with the
    // piece's own share, so the value left at the end is the total.
    unsigned int delivered = 0;
    for (REQUEST_BLOCK& piece : ReadPieces(offset, size, buffer, m_snack)) {
      EXPECT_TRUE(socket.ReadBlock(&piece));
      EXPECT_EQ(m_reader->Take(kReadReply).event, kReadReply);
      EXPECT_EQ(socket.GetError(), 0) << offset << " " << size;
      delivered = piece.size;
    }
    return delivered;
  }

  // The manager whose events Read waits for. The socket refers to its manager weakly, so this
  // member also keeps the manager alive while a reply is due. A test that opens its own reader has
  // to set it before calling Read.
  std::shared_ptr<RecordingDataManager> m_reader;
  int m_files = 0;
};

// Two full blocks and one of 1000 bytes go up through one manager and come back through a second
// one, so the contents compared at the end were read from the server.
TEST_F(DataSocketTest, UploadsThreeSignedBlocksAndReadsThemBack) {
  const std::string contents = Pattern(2 * kBlockSize + 1000);
  const uint64_t fileNo = NewFile(u"three.bin");
  auto writer = Manager(fileNo, true, contents.size());
  std::shared_ptr<CPlxDataSocket> socket = OpenForTransfer(writer);
  CFileInfo& info = *writer->GetFileInfo();

  // The data buffer lasts for one turn of the loop, so the reply has to be taken before the next
  // block is started.
  for (std::size_t offset = 0; offset < contents.size(); offset += kBlockSize) {
    const std::string block = contents.substr(offset, kBlockSize);
    Bytes data(block.begin(), block.end());
    REQUEST_BLOCK request = WriteRequest(info, static_cast<long long>(offset), data);
    ASSERT_TRUE(socket->WriteBlock(&request));
    ASSERT_EQ(writer->Take(kWriteReply).event, kWriteReply) << offset;
    ASSERT_EQ(socket->GetError(), 0) << offset;
  }
  // The blocks went straight to the socket and not through the manager's Write, so the test itself
  // records where the written data ends before it closes the file.
  info.lastWriteOffset = contents.size();
  ASSERT_EQ(CloseAtServer(writer), 0);

  const fakecloud::Entry stored = *Model().Find(fileNo);
  EXPECT_EQ(stored.size, contents.size());
  EXPECT_EQ(stored.uploadComplete, 1u);
  EXPECT_EQ(stored.storageFileNo, info.storageFileNo);
  EXPECT_TRUE(Model().StoredBytes(stored.storageFileNo) == contents);

  m_reader = Manager(fileNo, false);
  std::shared_ptr<CPlxDataSocket> reader = OpenForTransfer(m_reader);
  std::string readBack;
  std::vector<unsigned int> lengths;
  for (long long offset = 0; offset < static_cast<long long>(contents.size()); offset += kBlockSize) {
    // The buffer is filled with a marker byte and just the delivered length is appended, so the
    // unused tail of the last block cannot slip into the comparison.
    Bytes buffer(kBlockSize, 0xEE);
    lengths.push_back(Read(*reader, offset, kBlockSize, buffer.data()));
    readBack.append(buffer.begin(), buffer.begin() + lengths.back());
  }
  // The third read asks for a full block but has 1000 bytes left to give, and the reply has to say
  // so.
  EXPECT_EQ(lengths, (std::vector<unsigned int>{kBlockSize, kBlockSize, 1000}));
  EXPECT_TRUE(readBack == contents);
  // Every block read was kept in the block cache.
  for (unsigned int block = 0; block < 3; ++block)
    EXPECT_TRUE(CResourceManager::GetInstance()->HasBlock(stored.storageFileNo, block)) << block;
}

TEST_F(DataSocketTest, ReadsAnyRangeOfTheFileUpToItsEnd) {
  const std::string contents = Pattern(2 * kBlockSize + 1000);
  std::shared_ptr<CPlxDataSocket> socket = Reader(contents);
  struct Case {
    long long offset;
    unsigned int size;
  };
  // The file ends 1000 bytes into block 2. The fourth case therefore gets 100 of its 500 bytes.
  // The fifth gets kBlockSize - 60000 bytes from block 1 and the last 1000 from block 2, which
  // adds up to kBlockSize - 59000.
  const Case cases[] = {
      {70000, 10},                       // one piece, inside block 1
      {100, kBlockSize},                 // two pieces
      {kBlockSize, kBlockSize},          // exactly block 1
      {2 * kBlockSize + 900, 500},       // one piece reaching past the end
      {kBlockSize + 60000, kBlockSize},  // two pieces, the second reaching past the end
      {3 * kBlockSize, kBlockSize},      // past the end: nothing
  };
  for (const Case& c : cases) {
    Bytes buffer(c.size, 0xEE);
    const unsigned int delivered = Read(*socket, c.offset, c.size, buffer.data());
    // substr shortens a range that runs past the end but throws when the start itself lies beyond
    // it, so the case that starts at block 3 is given an empty string instead.
    const std::string expected = c.offset < static_cast<long long>(contents.size())
                                     ? contents.substr(c.offset, c.size)
                                     : std::string();
    EXPECT_EQ(delivered, expected.size()) << c.offset << " " << c.size;
    EXPECT_TRUE(std::string(buffer.begin(), buffer.begin() + delivered) == expected)
        << c.offset << " " << c.size;
    // Nothing past the delivered bytes was written.
    EXPECT_EQ(std::count(buffer.begin() + delivered, buffer.end(), 0xEE),
              static_cast<long>(buffer.size() - delivered))
        << c.offset << " " << c.size;
  }
}

// A block shorter than the first of two pieces needs holds the end of the file: the piece brings
// the bytes that remain and the read ends there.
TEST_F(DataSocketTest, AShortBlockEndsTheReadAtTheEndOfTheFile) {
  // The first piece wants kBlockSize - 20000 bytes of block 0, but the file holds just 10000 after
  // offset 20000. The second piece is cut as usual and never sent, because the first reply already
  // shows that the read is over.
  const std::string contents = Pattern(30000);
  std::shared_ptr<CPlxDataSocket> socket = Reader(contents);
  Bytes buffer(kBlockSize, 0xEE);
  std::vector<REQUEST_BLOCK> pieces = ReadPieces(20000, kBlockSize, buffer.data(), m_snack);
  ASSERT_EQ(pieces.size(), 2u);
  ASSERT_TRUE(socket->ReadBlock(&pieces[0]));
  EXPECT_EQ(m_reader->Take(kReadReply).event, kReadReply);
  EXPECT_EQ(socket->GetError(), 0);
  // The reply replaced the requested length with what was there: 30000 - 20000.
  EXPECT_EQ(pieces[0].size, 10000u);
  EXPECT_TRUE(std::string(buffer.begin(), buffer.begin() + 10000) == contents.substr(20000));
  EXPECT_EQ(std::count(buffer.begin() + 10000, buffer.end(), 0xEE), static_cast<long>(buffer.size() - 10000));
}

TEST_F(DataSocketTest, BlockOpenRefusalsCloseTheSocketWithTheirCode) {
  struct Case {
    ServerFault fault;
    int kept;
  };
  // The first five codes reach the socket's error unchanged. A code outside that group, here -5,
  // is turned into the general protocol error, and a connection lost before the open was answered
  // counts as a link that is down.
  const Case cases[] = {
      {{Kind::Result, -924}, -924},
      {{Kind::Result, -925}, -925},
      {{Kind::Result, -926}, -926},
      {{Kind::Result, -927}, -927},
      {{Kind::Result, -11}, -11},
      {{Kind::Result, -5}, EngineResult::kProtocol},
      {{Kind::Drop}, EngineResult::kLinkDown},  // closed before the file was opened
  };
  const fakecloud::Entry entry = Model().SeedFile(Model().RootFolder(), u"refused.bin", Pattern(100));
  for (const Case& c : cases) {
    // The fault strikes the block open, not the file open before it, so OpenAtServer still
    // succeeds and the refusal is met by the data socket.
    m_cloud.Storage().FailNext(StorageServer::kOpen, c.fault);
    auto manager = Manager(entry.fileNo, false);
    ASSERT_EQ(OpenAtServer(manager), 0);
    std::shared_ptr<CPlxDataSocket> socket = Connect(manager);
    EXPECT_EQ(manager->Take(kClosed).event, kClosed) << c.kept;
    EXPECT_EQ(socket->GetError(), c.kept);
    EXPECT_FALSE(socket->InitComplete()) << c.kept;
    // A refused open must report the close alone. An opened event as well would have the manager
    // treat the file as ready.
    EXPECT_EQ(manager->Count(CFileDataManager::kEventBlockOpenDone), 0) << c.kept;
  }
}

TEST_F(DataSocketTest, RepliesThatDoNotFitCloseTheSocket) {
  struct Case {
    const char* name;
    ServerFault fault;
    int error;
  };
  // Spoilt replies leave an error of their own, while a connection that ends after the file was
  // opened leaves 0. Before the open the same drop is reported as kLinkDown, as the refusal test
  // shows.
  const Case cases[] = {
      {"data length beyond the body", {Kind::BadLength}, EngineResult::kProtocol},
      {"header check spoilt", {Kind::BadCheck}, EngineResult::kCheckMismatch},
      {"connection closed in mid-reply", {Kind::CutReply}, 0},
      {"connection closed instead of a reply", {Kind::Drop}, 0},
  };
  for (const Case& c : cases) {
    // Each fault closes the socket, so every case begins with a new file and a new connection.
    std::shared_ptr<CPlxDataSocket> socket = Reader(Pattern(5000));
    m_cloud.Storage().FailNext(StorageServer::kRead, c.fault);
    Bytes buffer(kBlockSize, 0xEE);
    std::vector<REQUEST_BLOCK> pieces = ReadPieces(0, kBlockSize, buffer.data(), m_snack);
    ASSERT_TRUE(socket->ReadBlock(&pieces[0]));
    EXPECT_EQ(m_reader->Take(kClosed).event, kClosed) << c.name;
    EXPECT_EQ(socket->GetError(), c.error) << c.name;
    EXPECT_EQ(m_reader->Count(kReadReply), 0) << c.name;
    // Even the reply that was cut off in the middle must not leave part of its data in the
    // caller's buffer.
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), static_cast<long>(buffer.size())) << c.name;
  }
}

TEST_F(DataSocketTest, TheStorageServerChecksEverySignature) {
  // A block open signed over another code.
  const fakecloud::Entry entry = Model().SeedFile(Model().RootFolder(), u"signed.bin", Pattern(3000));
  auto forger = Manager(entry.fileNo, false);
  ASSERT_EQ(OpenAtServer(forger), 0);
  // The code in the file info is part of what the block open is signed over. Changing it after the
  // file open makes the signature disagree with what the storage server expects.
  forger->GetFileInfo()->snackInfo.code += 1;
  std::shared_ptr<CPlxDataSocket> refused = Connect(forger);
  EXPECT_EQ(forger->Take(kClosed).event, kClosed);
  EXPECT_EQ(refused->GetError(), -924);

  // A read under a token that is not the account's is answered with an error; the socket stays.
  std::shared_ptr<CPlxDataSocket> socket = Reader(Pattern(3000));
  Bytes buffer(kBlockSize, 0xEE);
  std::vector<REQUEST_BLOCK> pieces =
      ReadPieces(0, kBlockSize, buffer.data(), "00112233445566778899AABBCCDDEEFF");
  ASSERT_TRUE(socket->ReadBlock(&pieces[0]));
  EXPECT_EQ(m_reader->Take(kReadReply).event, kReadReply);
  // A refused read is an answer to one request: the read event arrives with the code, and the
  // connection can go on serving others.
  EXPECT_EQ(socket->GetError(), -926);
  EXPECT_TRUE(socket->IsConnected());
  // Read also expects an error of 0, so this checks that the -926 of the refused read does not
  // cling to the socket once a later one succeeds.
  EXPECT_EQ(Read(*socket, 0, 3000, buffer.data()), 3000u);

  // A refused write fails the socket.
  auto writer = Manager(NewFile(u"forged-write.bin"), true, 10);
  std::shared_ptr<CPlxDataSocket> writeSocket = OpenForTransfer(writer);
  Bytes data(10, 'x');
  REQUEST_BLOCK request = WriteRequest(*writer->GetFileInfo(), 0, data);
  request.snack = "00112233445566778899AABBCCDDEEFF";
  ASSERT_TRUE(writeSocket->WriteBlock(&request));
  // Unlike a refused read, this brings two events in a fixed order, first the write reply and then
  // the close.
  EXPECT_EQ(writer->Take(kWriteReply).event, kWriteReply);
  EXPECT_EQ(writer->Take(kClosed).event, kClosed);
  EXPECT_EQ(writeSocket->GetError(), -926);
  // The check has to come before the storing: a refused block leaves no bytes behind.
  EXPECT_TRUE(Model().StoredBytes(writer->GetFileInfo()->storageFileNo).empty());
}

// Once its data manager let go of it, a socket leaves the request and the caller's buffer alone:
// a reply that comes later closes the socket.
TEST_F(DataSocketTest, AReplyAfterTheManagerLetGoTouchesNothing) {
  std::shared_ptr<CPlxDataSocket> socket = Reader(Pattern(3000));
  // The delay leaves time to cut the socket off from its manager while the read is still
  // unanswered.
  m_cloud.Storage().FailNext(StorageServer::kRead, {Kind::Delay, 0, std::chrono::milliseconds(300)});
  Bytes buffer(kBlockSize, 0xEE);
  std::vector<REQUEST_BLOCK> pieces = ReadPieces(0, kBlockSize, buffer.data(), m_snack);
  ASSERT_TRUE(socket->ReadBlock(&pieces[0]));
  socket->ResetParentPointer();
  // Once the request is known to have reached the server, the disconnect that follows can be put
  // down to the late reply and not to a read that was never sent.
  ASSERT_TRUE(m_cloud.Storage().WaitForRequests(StorageServer::kRead, 1, std::chrono::seconds(5)));
  // No event can reach the manager after the reset, so the connection state is polled instead.
  EXPECT_TRUE(kc::testing::WaitUntil([&] { return !socket->IsConnected(); }));
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), static_cast<long>(buffer.size()));
  EXPECT_EQ(pieces[0].size, kBlockSize);
  EXPECT_EQ(m_reader->Count(kReadReply), 0);
}

// The peer side of the protocol, played by the test over a plain loopback connection.
class PeerSocketTest : public DataSocketTest {
 protected:
  template <typename Record>
  static std::string Frame(uint16_t code, uint32_t key, Record record, const std::string& tail = {}) {
    // The length in the header leaves out the header itself and counts the rest of the record plus
    // the tail, so a bitmap record followed by one byte of bits is one longer than the bare
    // record. The record is taken by value, which leaves the caller's copy without a header.
    record.head.Set(kDrdVersion, code, key,
                    static_cast<uint32_t>(sizeof record - kPacketHeaderSize + tail.size()));
    std::string bytes(reinterpret_cast<const char*>(&record), sizeof record);
    return bytes + tail;
  }
  static ST_DRD_PKT_HEAD HeadOf(const std::string& bytes) {
    ST_DRD_PKT_HEAD head{};
    // A connection that closed early may have delivered fewer bytes than a header. Copying just
    // those leaves the remaining fields zero, and the test fails on a comparison instead of
    // reading past the string.
    std::memcpy(&head, bytes.data(), std::min(bytes.size(), sizeof head));
    return head;
  }
};

TEST_F(PeerSocketTest, APeerTellsWhichBlocksItHolds) {
  auto manager = Manager(NewFile(u"peer.bin"), false, 10 * kBlockSize);
  kc::testing::LoopbackListener peerListener;
  auto socket =
      std::make_shared<CPlxDataSocket>(manager, std::make_shared<CReverseIdList>(), CUtility::GetSocketID(),
                                       CDataSocket::kModePeer, manager->GetFileInfo());
  socket->ConnectTo("127.0.0.1", peerListener.port(), 5000, 0);
  kc::testing::LoopbackConnection peer = peerListener.Accept();
  const std::string open = peer.Receive(sizeof(ST_DRD_BLOCK_OPEN_REQ));
  ASSERT_EQ(HeadOf(open).code, DRD_BLOCK_OPEN);
  // The open carries the socket's own identifier as its key.
  EXPECT_EQ(HeadOf(open).key, socket->GetSocketID());

  ST_DRD_BITMAP bitmap{};
  // One byte of bits follows the record. 0xA0 is 10100000 in binary and the highest bit stands for
  // block 0, which makes blocks 0 and 2 present and block 1 absent.
  bitmap.count = 1;
  ASSERT_TRUE(peer.Send(Frame(DRD_BITMAP, 0, bitmap, std::string(1, '\xA0'))));  // blocks 0 and 2
  ST_DRD_BLOCK_OPEN_RES opened{};
  opened.value = 4711;
  ASSERT_TRUE(peer.Send(Frame(DRD_BLOCK_OPEN_RES, 0, opened)));
  EXPECT_EQ(manager->Take(CFileDataManager::kEventBitmap).event, CFileDataManager::kEventBitmap);
  EXPECT_EQ(manager->Take(CFileDataManager::kEventBlockOpenDone).event,
            CFileDataManager::kEventBlockOpenDone);
  EXPECT_EQ(socket->GetOpenValue(), 4711u);
  EXPECT_TRUE(socket->IsBlockExist(0));
  EXPECT_FALSE(socket->IsBlockExist(kBlockSize));
  // The question is asked by byte offset, and one inside a block counts for that block: 2 *
  // kBlockSize + 7 falls in block 2.
  EXPECT_TRUE(socket->IsBlockExist(2 * kBlockSize + 7));

  // A packet type this side does not know ends the connection.
  ST_DRD_BLOCK_WRITE_RES unknown{};
  ASSERT_TRUE(peer.Send(Frame(0x777, 0, unknown)));
  EXPECT_EQ(manager->Take(kClosed).event, kClosed);
  EXPECT_EQ(socket->GetError(), EngineResult::kUnknownType);
}

// The test keeps its own pointer to the socket, so there is nothing to do on an accept and no
// further accept is armed. Halting in this destructor ends the listening while the OnAccept
// override still exists.
class OneShotAcceptor : public CAcceptor {
 public:
  OneShotAcceptor() : CAcceptor("127.0.0.1") {}
  ~OneShotAcceptor() override { Halt(); }
  void OnAccept(std::shared_ptr<CAsyncTcpSocket>) override {}
};

TEST_F(PeerSocketTest, APeerConnectingBackMustQuoteAnExpectedIdentifier) {
  struct Case {
    int quoted;
    int result;
  };
  // The list expects 4242 in both cases. The peer that quotes it is let in, and the one that
  // quotes 777 is refused.
  for (const Case& c : {Case{4242, 0}, Case{777, EngineResult::kReverseRefused}}) {
    auto manager =
        Manager(NewFile(u"reverse" + std::u16string(1, u'0' + (c.result != 0))), false, kBlockSize);
    auto expected = std::make_shared<CReverseIdList>();
    expected->Add(4242);
    auto socket = std::make_shared<CPlxDataSocket>(manager, expected, CUtility::GetSocketID(),
                                                   CDataSocket::kModeAccepted, manager->GetFileInfo());
    OneShotAcceptor acceptor;
    ASSERT_TRUE(acceptor.AcceptPeer(socket, 0));
    kc::testing::LoopbackConnection peer = kc::testing::ConnectToLoopback(acceptor.GetListenPort());
    // The peer's side of the connection can be up before the accept has been handled on this side,
    // so the test waits for the socket itself to know that it is connected.
    ASSERT_TRUE(kc::testing::WaitUntil([&] { return socket->IsConnected(); }));

    ST_DRD_REVERSE_CONN request{};
    request.reverse_id = static_cast<uint32_t>(c.quoted);
    ASSERT_TRUE(peer.Send(Frame(DRD_REVERSE_CONN, 0, request)));
    const std::string reply = peer.Receive(sizeof(ST_DRD_REVERSE_CONN_RES));
    // The answer arrives whole in both cases, so a refused peer learns the result before the
    // socket closes.
    ASSERT_EQ(reply.size(), sizeof(ST_DRD_REVERSE_CONN_RES)) << c.quoted;
    const ST_DRD_PKT_HEAD head = HeadOf(reply);
    int32_t result = 0;
    std::memcpy(&result, reply.data() + kPacketHeaderSize, sizeof result);
    EXPECT_EQ(head.code, DRD_REVERSE_CONN_RES);
    EXPECT_EQ(head.check, 4144u);
    EXPECT_EQ(result, c.result) << c.quoted;
    if (c.result == 0) {
      // After the identifier is accepted the roles turn round: the socket that was connected to is
      // the one that asks to open the file.
      EXPECT_EQ(HeadOf(peer.Receive(sizeof(ST_DRD_BLOCK_OPEN_REQ))).code, DRD_BLOCK_OPEN);
      // An identifier serves for one connection and is used up by it. A refusal leaves it in
      // place, so the peer that was really asked can still come.
      EXPECT_FALSE(expected->Contains(4242));
    } else {
      EXPECT_EQ(manager->Take(kClosed).event, kClosed);
      EXPECT_EQ(socket->GetError(), EngineResult::kReverseRefused);
      EXPECT_TRUE(expected->Contains(4242));
    }
  }
}

}  // namespace
