// The data-socket handler's scheduling decisions that the storage server cannot provoke: reads
// served from the block cache alone, sockets to peers, writes without a connection, and a read
// whose piece fails for good. Sockets here are scripted; the paths over real connections are
// tested through the file manager (CPlxFileDataManager_test.cpp).
#include "CDataSockHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "CIoManager.h"
#include "CResourceManager.h"
#include "DrdPacket.h"
#include "EngineResult.h"
#include "TestEnvironment.h"
#include "testsupport/FileServiceTestFixture.h"

namespace {

struct Reply {
  unsigned int callId = 0;
  int error = 0;  // 0 for a completed read or write
  std::string data;
};

// Records what the handler reports; FileOpen answers as told.
class RecordingParent : public file_test::RecordingDataManager {
 public:
  void NotifyReadComplete(unsigned int callId, const unsigned char* data, unsigned int size) override {
    replies.push_back({callId, 0, std::string(reinterpret_cast<const char*>(data), size)});
  }
  void NotifyWriteComplete(unsigned int callId) override { replies.push_back({callId, 0, {}}); }
  void NotifyErrorMsg(unsigned int callId, int error) override { replies.push_back({callId, error, {}}); }
  void NodeRequest() override { ++nodeRequests; }
  int FileOpen(unsigned int callId, bool writeMode) override {
    opens.push_back({callId, writeMode});
    return openResult;
  }

  std::vector<Reply> replies;
  int nodeRequests = 0;
  std::vector<std::pair<unsigned int, bool>> opens;
  int openResult = 0;
};

// A connected, ready data socket that records the requests it is given.
class ScriptedSocket : public CDataSocket {
 public:
  explicit ScriptedSocket(unsigned int mode) : CDataSocket(CUtility::GetSocketID(), mode) {}

  bool ReadBlock(REQUEST_BLOCK* request) override {
    m_pReqBlock = request;
    sent.push_back(*request);
    return true;
  }
  bool WriteBlock(REQUEST_BLOCK* request) override { return ReadBlock(request); }
  bool ProcessCommand() override { return false; }
  bool InitComplete() override { return true; }
  bool IsBlockExist(long long) override { return true; }
  void ResetParentPointer() override {}
  void OnConnect(const boost::system::error_code&) override {}
  void OnClose() override {}
  void OnReceiveHeader() override {}
  void OnReceiveBody() override {}
  void OnSend(const boost::system::error_code&) override {}

  std::vector<REQUEST_BLOCK> sent;
};

constexpr unsigned long long kStorageFileNo = 4711;
constexpr unsigned long long kUserFileNo = 17;

class DataSockHandlerTest : public ::testing::Test {
 protected:
  DataSockHandlerTest() {
    m_parent->GetFileInfo()->storageFileNo = kStorageFileNo;
    m_parent->GetFileInfo()->userFileNo = kUserFileNo;
  }
  ~DataSockHandlerTest() override {
    m_handler.reset();
    CIoManager::StopService();
    CIoManager::ResetManager();
    CResourceManager::ResetManager();
  }

  // Puts the blocks of contents into the block cache.
  void Cache(const std::string& contents, std::initializer_list<unsigned int> blocks) {
    for (unsigned int block : blocks) {
      const std::string bytes = contents.substr(block * kBlockSize, kBlockSize);
      CResourceManager::GetInstance()->Save(kStorageFileNo, CResourceManager::kTypeCacheFile, block,
                                            static_cast<unsigned int>(bytes.size()), bytes.data());
    }
  }
  std::shared_ptr<ScriptedSocket> Attach(unsigned int mode) {
    auto socket = std::make_shared<ScriptedSocket>(mode);
    m_handler->AttachSocket(socket);
    return socket;
  }
  void Read(unsigned int callId, long long offset, unsigned int size) {
    m_buffers.emplace_back(size, 0);
    m_handler->PushReadBlockList(callId, 1, offset, size, m_buffers.back().data(), "snack", "auth");
  }

  kc::testing::TempHome m_home;
  std::shared_ptr<RecordingParent> m_parent = std::make_shared<RecordingParent>();
  std::unique_ptr<CDataSockHandlerBase> m_base = CDataSockHandler::Make(*m_parent);
  std::unique_ptr<CDataSockHandler> m_handler{static_cast<CDataSockHandler*>(m_base.release())};
  std::vector<std::vector<unsigned char>> m_buffers;
  std::string m_contents = file_test::Pattern(3 * kBlockSize + 300);
};

TEST_F(DataSockHandlerTest, ReadsWhoseBlocksAreCachedAreAnsweredWithoutAnySocket) {
  Cache(m_contents, {0, 1, 2, 3});
  Read(1, 100, kBlockSize);
  Read(2, 3 * kBlockSize - 36, 1000);  // the second piece ends at the end of the file
  m_handler->ProcessDataBlock(false);

  ASSERT_EQ(m_parent->replies.size(), 2u);
  EXPECT_EQ(m_parent->replies[0].callId, 1u);
  EXPECT_EQ(m_parent->replies[0].data, m_contents.substr(100, kBlockSize));
  EXPECT_EQ(m_parent->replies[1].callId, 2u);
  EXPECT_EQ(m_parent->replies[1].data, m_contents.substr(3 * kBlockSize - 36));
  EXPECT_EQ(m_parent->nodeRequests, 0);
  EXPECT_EQ(m_handler->GetWaitingCount(), 0u);
}

// The cached first piece is copied at once, the read is answered only after its second piece
// came over the socket, with the bytes of both.
TEST_F(DataSockHandlerTest, AReadHalfInTheCacheIsAnsweredOnceAfterBothPieces) {
  Cache(m_contents, {0});
  Read(1, 100, kBlockSize);
  m_handler->ProcessDataBlock(false);
  EXPECT_TRUE(m_parent->replies.empty());
  EXPECT_EQ(m_parent->nodeRequests, 1);  // no socket at all: more sources are asked for

  const std::shared_ptr<ScriptedSocket> storage = Attach(CDataSocket::kModeStorage);
  m_handler->ProcessDataBlock(false);
  ASSERT_EQ(storage->sent.size(), 1u);
  EXPECT_EQ(storage->sent[0].blockNumber, 1u);
  std::memcpy(m_buffers[0].data() + 65436, m_contents.data() + kBlockSize, 100);  // as the socket copies
  m_handler->ReadResponse(storage->GetSocketID());

  ASSERT_EQ(m_parent->replies.size(), 1u);
  EXPECT_EQ(m_parent->replies[0].data, m_contents.substr(100, kBlockSize));
  EXPECT_FALSE(storage->m_bUsed);
  EXPECT_EQ(storage->m_pReqBlock, nullptr);
}

// A first piece cut short by the end of the file ends the read's bytes there: a next block that
// still holds bytes does not fit the file, and the read fails rather than hand over a hole.
TEST_F(DataSockHandlerTest, ABlockEndingBeforeTheFileDoesFailsItsRead) {
  const std::string shortBlock = m_contents.substr(0, 100);
  CResourceManager::GetInstance()->Save(kStorageFileNo, CResourceManager::kTypeCacheFile, 0, 100,
                                        shortBlock.data());
  Cache(m_contents, {1});
  Read(1, 50, kBlockSize);
  m_handler->ProcessDataBlock(false);

  ASSERT_EQ(m_parent->replies.size(), 1u);
  EXPECT_EQ(m_parent->replies[0].callId, 1u);
  EXPECT_EQ(m_parent->replies[0].error, EngineResult::kProtocol);
}

// After its fifth failure a piece answers its read with the socket's error; the read's other
// piece is dropped with it, so nothing more is sent or answered for that read.
TEST_F(DataSockHandlerTest, APieceFailingForGoodEndsItsWholeRead) {
  const std::shared_ptr<ScriptedSocket> storage = Attach(CDataSocket::kModeStorage);
  Read(1, 100, kBlockSize);
  for (int attempt = 0; attempt < 5; ++attempt) {
    m_handler->ProcessDataBlock(false);
    ASSERT_EQ(storage->sent.size(), static_cast<std::size_t>(attempt + 1));
    EXPECT_EQ(storage->sent.back().blockNumber, 0u);
    storage->SetError(-5);
    m_handler->ReadResponse(storage->GetSocketID());
    EXPECT_EQ(storage->m_pReqBlock, nullptr);  // the failed request left the socket
  }
  ASSERT_EQ(m_parent->replies.size(), 1u);
  EXPECT_EQ(m_parent->replies[0].error, -5);
  EXPECT_EQ(m_handler->GetWaitingCount(), 0u);
  m_handler->ProcessDataBlock(false);
  EXPECT_EQ(storage->sent.size(), 5u);
}

TEST_F(DataSockHandlerTest, PeerSocketsAndWritesWithoutAConnectionAreRefusedOrWait) {
  struct Case {
    const char* name;
    unsigned int socketMode;  // 0: no socket
    bool write;
    bool writeMode;
    int openResult;
    int expectedError;  // 0: no answer yet
  };
  const Case cases[] = {
      {"a read picked by a peer socket", CDataSocket::kModePeer, false, false, 0, -903},
      {"a write of a file open for reading", CDataSocket::kModeStorage, true, false, 0, -933},
      {"a write reopening the file", 0, true, true, 0, 0},
      {"a write whose reopen is refused", 0, true, true, -912, -912},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_parent = std::make_shared<RecordingParent>();
    m_parent->openResult = c.openResult;
    m_handler = std::make_unique<CDataSockHandler>(m_parent.get());
    if (c.socketMode) Attach(c.socketMode);
    std::vector<unsigned char> data(10, 1);
    if (c.write)
      m_handler->PushWriteBlockList(7, 1, 0, 10, data.data(), "snack", "auth", "juice");
    else
      Read(7, 0, 10);
    m_handler->ProcessDataBlock(c.writeMode);

    if (c.expectedError) {
      ASSERT_EQ(m_parent->replies.size(), 1u);
      EXPECT_EQ(m_parent->replies[0].error, c.expectedError);
    } else {
      EXPECT_TRUE(m_parent->replies.empty());
    }
    if (!c.socketMode) {
      // The reopen answers nobody: call id 0.
      ASSERT_EQ(m_parent->opens.size(), 1u);
      EXPECT_EQ(m_parent->opens[0], std::make_pair(0u, true));
    }
    m_handler.reset();
  }
}

// A peer without the block is asked no more: the socket stays busy and the piece waits.
TEST_F(DataSockHandlerTest, APeerWithoutTheBlockStaysBusyAndThePieceWaits) {
  const std::shared_ptr<ScriptedSocket> peer = Attach(CDataSocket::kModePeer);
  Read(1, 0, 10);
  m_handler->ProcessDataBlock();
  ASSERT_EQ(peer->sent.size(), 1u);
  peer->SetError(EngineResult::kBlockNotAtPeer);
  m_handler->ReadResponse(peer->GetSocketID());

  EXPECT_TRUE(peer->m_bUsed);
  EXPECT_EQ(peer->m_pReqBlock, nullptr);
  EXPECT_EQ(m_handler->GetWaitingCount(), 1u);
  m_handler->ProcessDataBlock();
  EXPECT_EQ(peer->sent.size(), 1u);
  EXPECT_TRUE(m_parent->replies.empty());
}

// A file open for reading, read in sequence from one storage socket whose replies the test
// gives, as a data socket copies a reply's bytes.
class ReadAheadTest : public DataSockHandlerTest {
 protected:
  ReadAheadTest() { m_parent->GetFileInfo()->SetFileSize(m_contents.size()); }

  // The socket's request got the block's bytes from the storage server.
  void Reply(unsigned int socketId = 0) {
    REQUEST_BLOCK& request = *m_storage->m_pReqBlock.load();
    const std::string block = m_contents.substr(
        std::min<std::size_t>(request.blockNumber * kBlockSize, m_contents.size()), kBlockSize);
    request.CopyFromBlock(reinterpret_cast<const unsigned char*>(block.data()),
                          static_cast<unsigned int>(block.size()));
    m_handler->ReadResponse(socketId ? socketId : m_storage->GetSocketID());
    m_handler->ProcessDataBlock(false);  // as the data manager does after every reply
  }
  void Fail(int error) {
    m_storage->SetError(error);
    m_handler->ReadResponse(m_storage->GetSocketID());
    m_storage->SetError(0);
    m_handler->ProcessDataBlock(false);
  }
  void ReadAndServe(unsigned int callId, long long offset, unsigned int size) {
    Read(callId, offset, size);
    m_handler->ProcessDataBlock(false);
  }
  const REQUEST_BLOCK& LastSent() const { return m_storage->sent.back(); }
  std::string Expected(long long offset, unsigned int size) const {
    return m_contents.substr(static_cast<std::size_t>(offset), size);
  }
  void ExpectAnswer(std::size_t index, unsigned int callId, const std::string& data) {
    ASSERT_GT(m_parent->replies.size(), index);
    EXPECT_EQ(m_parent->replies[index].callId, callId);
    EXPECT_EQ(m_parent->replies[index].error, 0);
    EXPECT_TRUE(m_parent->replies[index].data == data);
  }

  std::shared_ptr<ScriptedSocket> m_storage = Attach(CDataSocket::kModeStorage);
};

// Each block goes over the wire once, the next one while the caller looks at the last: a read of
// a block held is answered at once, one of the block on the wire waits for it, and the file's
// short last block is the last read, never a block past the end.
TEST_F(ReadAheadTest, ASequentialReadFindsEachNextBlockReadAheadAndNothingPastTheEnd) {
  ReadAndServe(1, 0, kBlockSize);
  Reply();
  ExpectAnswer(0, 1, Expected(0, kBlockSize));
  ASSERT_EQ(m_storage->sent.size(), 2u);
  EXPECT_TRUE(LastSent().readAhead);
  EXPECT_EQ(LastSent().blockNumber, 1u);
  Reply();
  EXPECT_EQ(m_parent->replies.size(), 1u);  // the read-ahead answers nobody

  ReadAndServe(2, kBlockSize + 100, kBlockSize);  // the block held, and the next from the server
  ASSERT_EQ(m_storage->sent.size(), 3u);
  EXPECT_EQ(LastSent().callId, 2u);
  EXPECT_EQ(LastSent().blockNumber, 2u);
  Reply();
  ExpectAnswer(1, 2, Expected(kBlockSize + 100, kBlockSize));
  ASSERT_EQ(m_storage->sent.size(), 4u);
  EXPECT_TRUE(LastSent().readAhead);
  EXPECT_EQ(LastSent().blockNumber, 3u);

  ReadAndServe(3, 3 * kBlockSize + 100, 1000);  // runs past the end of the file
  EXPECT_EQ(m_parent->replies.size(), 2u);
  EXPECT_EQ(m_handler->GetWaitingCount(), 1u);
  Reply();
  ExpectAnswer(2, 3, m_contents.substr(3 * kBlockSize + 100));
  EXPECT_EQ(m_storage->sent.size(), 4u);
  EXPECT_EQ(m_handler->GetWaitingCount(), 0u);
  for (const REQUEST_BLOCK& sent : m_storage->sent) EXPECT_EQ(sent.readAhead, sent.callId == 0);
}

// The further a file is read in sequence, the more blocks are asked for ahead of the caller, up
// to the window's size; each block still goes over the wire once, and none past the end.
TEST_F(ReadAheadTest, ASequentialReadIsReadFurtherAheadAsItGoesOn) {
  constexpr unsigned int kBlocks = 20;
  m_contents = file_test::Pattern(kBlocks * kBlockSize + 10);
  m_parent->GetFileInfo()->SetFileSize(m_contents.size());
  unsigned long long furthest = 0;  // blocks beyond the caller's that one read-ahead reached
  for (unsigned int block = 0; block <= kBlocks; ++block) {
    ReadAndServe(block + 1, block * kBlockSize, kBlockSize);
    while (m_storage->m_pReqBlock) Reply();
    ExpectAnswer(block, block + 1, Expected(block * kBlockSize, kBlockSize));
    if (LastSent().readAhead)
      furthest = std::max(furthest, LastSent().blockNumber + LastSent().aheadBlocks - 1 - block);
  }
  std::vector<unsigned long long> asked;
  for (const REQUEST_BLOCK& sent : m_storage->sent)
    for (unsigned int n = 0; n < std::max(1u, sent.aheadBlocks); ++n) asked.push_back(sent.blockNumber + n);
  std::vector<unsigned long long> everyBlockOnce(kBlocks + 1);
  std::iota(everyBlockOnce.begin(), everyBlockOnce.end(), 0);
  EXPECT_EQ(asked, everyBlockOnce);
  ASSERT_GT(m_storage->sent.size(), 1u);
  EXPECT_EQ(m_storage->sent[1].aheadBlocks, 1u);  // one block ahead after the first read
  EXPECT_EQ(furthest, CReadAheadWindow::kMaxBlocks);
}

// A read-ahead of several blocks that fails before its last reply closes its socket: the replies
// still due must not be taken for those of the socket's next request. Its blocks are read for
// the caller over a new connection.
TEST_F(ReadAheadTest, AReadAheadFailingBeforeItsLastBlockClosesItsSocket) {
  ReadAndServe(1, 0, kBlockSize);
  Reply();
  Reply();
  ReadAndServe(2, kBlockSize, kBlockSize);  // block 1 held: blocks 2 and 3 go out at once
  ExpectAnswer(1, 2, Expected(kBlockSize, kBlockSize));
  ASSERT_EQ(LastSent().aheadBlocks, 2u);
  m_storage->SetError(-5);
  m_handler->ReadResponse(m_storage->GetSocketID());

  EXPECT_EQ(m_storage->GetError(), EngineResult::kNoReply);
  EXPECT_TRUE(m_storage->m_bUsed);
  EXPECT_EQ(m_storage->m_pReqBlock, nullptr);
  ReadAndServe(3, 2 * kBlockSize, kBlockSize);
  EXPECT_EQ(m_storage->sent.size(), 3u);
  m_handler->CloseEventSocket(m_storage->GetSocketID());  // as the close event does
  m_handler->ProcessDataBlock(false);
  EXPECT_EQ(m_parent->nodeRequests, 1);

  m_storage = Attach(CDataSocket::kModeStorage);
  m_handler->ProcessDataBlock(false);
  ASSERT_EQ(m_storage->sent.size(), 1u);
  EXPECT_EQ(LastSent().callId, 3u);
  Reply();
  ExpectAnswer(2, 3, Expected(2 * kBlockSize, kBlockSize));
}

// Opened for reading without its size, the file is read ahead while its blocks come whole: its
// short last block ends it.
TEST_F(ReadAheadTest, AFileOfUnknownSizeIsReadAheadUntilAShortBlock) {
  m_parent->GetFileInfo()->SetFileSize(0);
  ReadAndServe(1, 0, kBlockSize);
  Reply();
  ASSERT_EQ(m_storage->sent.size(), 2u);
  EXPECT_TRUE(LastSent().readAhead);
  Reply();

  ReadAndServe(2, 3 * kBlockSize, kBlockSize);
  ASSERT_EQ(m_storage->sent.size(), 3u);
  Reply();
  ExpectAnswer(1, 2, m_contents.substr(3 * kBlockSize));
  EXPECT_EQ(m_storage->sent.size(), 3u);
}

// The block on the wire is not asked for twice, even with another socket free.
TEST_F(ReadAheadTest, AReadOfTheBlockOnTheWireWaitsForItWithASocketFree) {
  ReadAndServe(1, 0, kBlockSize);
  Reply();
  const std::shared_ptr<ScriptedSocket> free = Attach(CDataSocket::kModeStorage);
  ReadAndServe(2, kBlockSize, kBlockSize);
  EXPECT_TRUE(free->sent.empty());
  EXPECT_EQ(m_storage->sent.size(), 2u);
  Reply();
  ExpectAnswer(1, 2, Expected(kBlockSize, kBlockSize));
}

// A read-ahead the storage server refuses answers nobody and is not sent again; the read of its
// block that waited for it goes to the server and gets the block.
TEST_F(ReadAheadTest, AFailedReadAheadIsDroppedAndItsBlockReadForTheCaller) {
  ReadAndServe(1, 0, kBlockSize);
  Reply();
  ReadAndServe(2, kBlockSize, kBlockSize);
  ASSERT_EQ(m_storage->sent.size(), 2u);
  Fail(-5);

  ASSERT_EQ(m_storage->sent.size(), 3u);
  EXPECT_EQ(LastSent().callId, 2u);
  EXPECT_EQ(LastSent().blockNumber, 1u);
  EXPECT_EQ(LastSent().retryCount, 0u);
  Reply();
  ExpectAnswer(1, 2, Expected(kBlockSize, kBlockSize));
  EXPECT_EQ(m_parent->replies.size(), 2u);
}

// A read of another block waits for the read-ahead on the wire, then takes the socket; the block
// read ahead still serves its later read.
TEST_F(ReadAheadTest, AReadOfAnotherBlockWaitsForTheReadAheadOnly) {
  ReadAndServe(1, 0, kBlockSize);
  Reply();
  ReadAndServe(2, 3 * kBlockSize, 10);
  EXPECT_EQ(m_storage->sent.size(), 2u);
  Reply();
  ASSERT_EQ(m_storage->sent.size(), 3u);
  EXPECT_EQ(LastSent().callId, 2u);
  Reply();
  ExpectAnswer(1, 2, Expected(3 * kBlockSize, 10));

  ReadAndServe(3, kBlockSize, 20);
  ExpectAnswer(2, 3, Expected(kBlockSize, 20));
  ASSERT_EQ(m_storage->sent.size(), 4u);
  EXPECT_TRUE(LastSent().readAhead);  // the block after it: no caller's read went out
}

// Whatever may make the block read ahead stale drops it, held or still on the wire: its next read
// goes to the server.
TEST_F(ReadAheadTest, ABlockReadAheadIsDroppedByWhateverMayMakeItStale) {
  struct Case {
    const char* name;
    bool onTheWire;  // dropped before the read-ahead's reply came
    std::function<void(CDataSockHandler&)> drop;
  };
  const Case cases[] = {
      {"a write of the block", false,
       [](CDataSockHandler& handler) {
         std::vector<unsigned char> data(10, 1);
         handler.PushWriteBlockList(9, 1, kBlockSize, 10, data.data(), "snack", "auth", "juice");
         handler.ProcessDataBlock(false);  // refused: the file is open for reading
       }},
      {"a write while the block is on the wire", true,
       [](CDataSockHandler& handler) {
         std::vector<unsigned char> data(10, 1);
         handler.PushWriteBlockList(9, 1, kBlockSize - 5, 10, data.data(), "snack", "auth", "juice");
         handler.ProcessDataBlock(false);
       }},
      {"the file opened for writing", false,
       [](CDataSockHandler& handler) { handler.ProcessDataBlock(true); }},
      {"another socket closing", false,
       [](CDataSockHandler& handler) {
         const auto other = std::make_shared<ScriptedSocket>(CDataSocket::kModeStorage);
         handler.AttachSocket(other);
         handler.CloseEventSocket(other->GetSocketID());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_parent = std::make_shared<RecordingParent>();
    m_parent->GetFileInfo()->SetFileSize(m_contents.size());
    m_handler = std::make_unique<CDataSockHandler>(m_parent.get());
    m_storage = Attach(CDataSocket::kModeStorage);
    ReadAndServe(1, 0, kBlockSize);
    Reply();
    if (!c.onTheWire) Reply();
    c.drop(*m_handler);
    if (c.onTheWire) Reply();

    const std::size_t sent = m_storage->sent.size();
    ReadAndServe(2, kBlockSize, kBlockSize);
    ASSERT_EQ(m_storage->sent.size(), sent + 1);
    EXPECT_EQ(LastSent().callId, 2u);
    Reply();
    EXPECT_TRUE(m_parent->replies.back().data == Expected(kBlockSize, kBlockSize));
    m_handler.reset();
  }
}

}  // namespace
