// The block directory client: unlinked, as the engine leaves it, it refuses every request and its
// pending list times entries out; linked to a test playing the directory, its records go out as
// laid down and the directory's replies and pushes reach the data manager and the peer listener.
#include "CDRDServiceSocket.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "CFileManager.h"
#include "CGiftManager.h"
#include "CIoManager.h"
#include "CResourceManager.h"
#include "EngineResult.h"
#include "TestEnvironment.h"
#include "testsupport/FileLayerTestSupport.h"
#include "testsupport/LoopbackListener.h"

namespace {

using file_test::RecordingDataManager;

template <typename Record>
Record RecordOf(const std::string& bytes) {
  Record record{};
  EXPECT_GE(bytes.size(), sizeof record);
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
  return record;
}

template <typename Record>
std::string BytesOf(const Record& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

void ExpectHead(const ST_DRD_PKT_HEAD& head, uint16_t code, uint32_t key, uint32_t length) {
  EXPECT_EQ(+head.version, kDrdVersion);
  EXPECT_EQ(+head.code, code);
  EXPECT_EQ(+head.key, key);
  EXPECT_EQ(+head.length, length);
  EXPECT_EQ(+head.check, head.ComputeCheck());
}

class DRDServiceSocketTest : public ::testing::Test {
 protected:
  ~DRDServiceSocketTest() override {
    CDRDServiceSocket::ResetInstance();
    m_gift.reset();  // after the client that calls it, before the I/O service it listens on
    CIoManager::StopService();
    CIoManager::ResetManager();
  }

  // A data manager of an open file of 21 MiB, with a pending node request under a new key.
  std::shared_ptr<RecordingDataManager> Manager(unsigned int& key) {
    auto manager = std::make_shared<RecordingDataManager>();
    CFileInfo& info = *manager->GetFileInfo();
    info.userFileNo = 31;
    info.storageFileNo = 9031;
    info.SetFileSize(21 * 1024 * 1024);
    info.fileOpen = 1;
    key = m_drd->GetPendingList().GetKey();
    auto entry = std::make_unique<CALLBACK_DATA>();
    entry->owner = manager;
    m_drd->GetPendingList().Insert(key, std::move(entry));
    return manager;
  }
  int EntryError(unsigned int key) {
    int error = 1;
    m_drd->GetPendingList().Apply(key, [&](CALLBACK_DATA& entry) { error = entry.error; });
    return error;
  }

  // The listener whose port the client announces.
  std::unique_ptr<CGiftManager> m_gift = std::make_unique<CGiftManager>();
  CDRDServiceSocket* m_drd = CDRDServiceSocket::Instance();
};

// The pending list's timer looks about once a second: an entry is finished with -916 after 5 to
// 6 seconds, an entry of a closed or dropped file is deleted at the next look.
TEST_F(DRDServiceSocketTest, UnlinkedItRefusesRequestsAndTimesOutWhatWasFiled) {
  unsigned int key = 0;
  const std::shared_ptr<RecordingDataManager> waiting = Manager(key);
  TList<ST_DRD_CMD_E2D_BLACKNODE_INFO> blackList;
  EXPECT_FALSE(m_drd->RequestNodeList(key, *waiting->GetFileInfo(), blackList));
  EXPECT_FALSE(m_drd->RequestReverseConn({}, {}, 5, 9031));
  EXPECT_FALSE(m_drd->ReportAddFileInfo(9031, 0, 400));
  EXPECT_EQ(waiting->GetFileInfo()->nodeRequest, 0);

  unsigned int closedKey = 0;
  const std::shared_ptr<RecordingDataManager> closed = Manager(closedKey);
  closed->SetClosed();
  unsigned int droppedKey = 0;
  Manager(droppedKey);

  const file_test::RecordedEvent event = waiting->Take(CFileDataManager::kEventNodeReply);
  EXPECT_EQ(event.id, key);
  EXPECT_EQ(EntryError(key), EngineResult::kNoReply);
  CALLBACK_DATA* gone = nullptr;
  EXPECT_NE(m_drd->GetPendingList().Select(closedKey, gone), 0);
  EXPECT_NE(m_drd->GetPendingList().Select(droppedKey, gone), 0);
  EXPECT_EQ(closed->Count(CFileDataManager::kEventNodeReply), 0);
}

TEST_F(DRDServiceSocketTest, LinkedItSendsItsRecordsAndHandsOnTheDirectorysAnswers) {
  kc::testing::LoopbackListener directory;
  ASSERT_TRUE(m_drd->Create(u"kestrum", "127.0.0.1", directory.port(), kPacketHeaderSize + kDrdBodyBufferSize,
                            m_gift.get()));
  kc::testing::LoopbackConnection link = directory.Accept();
  ASSERT_TRUE(link.IsOpen());

  const auto connect = RecordOf<ST_DRD_CONNECT_REQ>(link.Receive(sizeof(ST_DRD_CONNECT_REQ)));
  ExpectHead(connect.head, DRD_CONNECT, 0, 72);
  EXPECT_EQ(+connect.port, m_gift->GetLocalPort());
  EXPECT_EQ(std::u16string(connect.name), u"kestrum");
  ST_DRD_CONNECT_RES accepted{};
  accepted.head.Set(kDrdVersion, DRD_CONNECT_RES, 0, sizeof accepted - kPacketHeaderSize);
  ASSERT_TRUE(link.Send(BytesOf(accepted)));
  ASSERT_TRUE(kc::testing::WaitUntil([&] { return m_drd->IsLinked(); }));
  EXPECT_FALSE(m_drd->Create(u"again", "127.0.0.1", directory.port(), 4096, m_gift.get()));

  unsigned int key = 0;
  const std::shared_ptr<RecordingDataManager> manager = Manager(key);
  TList<ST_DRD_CMD_E2D_BLACKNODE_INFO> blackList;
  for (uint32_t address : {0x0100007Fu, 0x0200007Fu})
    blackList.push_back(std::make_unique<ST_DRD_CMD_E2D_BLACKNODE_INFO>(
        ST_DRD_CMD_E2D_BLACKNODE_INFO{address, static_cast<uint32_t>(-910), 9031}));
  ASSERT_TRUE(m_drd->RequestNodeList(key, *manager->GetFileInfo(), blackList));
  EXPECT_EQ(blackList.size(), 0u);
  EXPECT_TRUE(m_drd->RequestNodeList(key, *manager->GetFileInfo(), blackList));  // in flight: nothing sent

  const std::string nodeRequest = link.Receive(sizeof(ST_DRD_NODE_REQ) + 2 * 16);
  const auto request = RecordOf<ST_DRD_NODE_REQ>(nodeRequest);
  ExpectHead(request.head, DRD_NODE_REQUEST, key, 44 + 2 * 16);
  EXPECT_EQ(uint64_t{request.storageFileNo}, 9031u);
  EXPECT_EQ(+request.usedBlockCount, 672u);
  EXPECT_EQ(+request.blackCount, 2u);
  const auto second = RecordOf<ST_DRD_CMD_E2D_BLACKNODE_INFO>(nodeRequest.substr(sizeof request + 16));
  EXPECT_EQ(+second.address, 0x0200007Fu);
  EXPECT_EQ(+second.error, static_cast<uint32_t>(-910));

  ST_DRD_IP_INFO target{0x0300007F, 8123, {}};
  ST_DRD_IP_INFO own{0x0400007F, 7777, {}};
  ASSERT_TRUE(m_drd->RequestReverseConn(target, own, 4242, 9031));
  const auto reverse = RecordOf<ST_DRD_REVERSE_REQ>(link.Receive(sizeof(ST_DRD_REVERSE_REQ)));
  ExpectHead(reverse.head, DRD_REVERSE_REQUEST, 0, 48);
  EXPECT_EQ(+reverse.target.port, 8123u);
  EXPECT_EQ(+reverse.own.address, 0x0400007Fu);
  EXPECT_EQ(+reverse.reverseId, 4242u);
  EXPECT_EQ(uint64_t{reverse.storageFileNo}, 9031u);

  // A node reply claiming more nodes than it carries.
  ST_DRD_NODE_RES nodes{};
  nodes.count = 5;
  std::string reply = BytesOf(nodes) + std::string(2 * sizeof(ST_DRD_NODE_INFO), '\0');
  nodes.head.Set(kDrdVersion, DRD_NODE_RES, key, static_cast<uint32_t>(reply.size() - kPacketHeaderSize));
  std::memcpy(reply.data(), &nodes, sizeof nodes);
  ASSERT_TRUE(link.Send(reply));
  EXPECT_EQ(manager->Take(CFileDataManager::kEventNodeReply).id, key);
  EXPECT_EQ(EntryError(key), 0);
  EXPECT_EQ(manager->GetFileInfo()->nodeRequest, 0);

  // A peer asks, through the directory, to be connected back.
  kc::testing::LoopbackListener requester;
  ST_DRD_REVERSE_PUSH push{};
  push.head.Set(kDrdVersion, DRD_REVERSE_PUSH, 0, sizeof push - kPacketHeaderSize);
  push.requester = {htonl(INADDR_LOOPBACK), requester.port(), {}};
  push.reverseId = 777;
  ASSERT_TRUE(link.Send(BytesOf(push)));
  const auto answer = RecordOf<ST_DRD_REVERSE_PUSH_RES>(link.Receive(sizeof(ST_DRD_REVERSE_PUSH_RES)));
  ExpectHead(answer.head, DRD_REVERSE_PUSH_RES, 0, 16);
  EXPECT_EQ(answer.head.check, kDrdReversePushResCheck);
  EXPECT_EQ(+answer.result, 0);
  EXPECT_TRUE(requester.Accept().IsOpen());
}

// The file manager's block report: a file is reported once the cache holds enough of its blocks,
// again only when its count changes, and everything again over a new link. Each report call that
// must send nothing is followed by one that must, so the record read shows what the first sent.
TEST_F(DRDServiceSocketTest, TheBlockReportFollowsTheCachedBlockCounts) {
  kc::testing::TempHome home;
  struct DropCache {
    ~DropCache() { CResourceManager::ResetManager(); }  // while its home is still there
  } dropCache;
  CResourceManager* cache = CResourceManager::GetInstance();
  auto addBlocks = [&](unsigned long long fileNo, unsigned int from, unsigned int to) {
    for (unsigned int block = from; block < to; ++block)
      cache->Save(fileNo, CResourceManager::kTypeDownload, block, 65536, nullptr);
  };
  CFileManager files(nullptr, nullptr, std::chrono::milliseconds(0));

  kc::testing::LoopbackListener directory;
  ASSERT_TRUE(m_drd->Create(u"kestrum", "127.0.0.1", directory.port(), kPacketHeaderSize + kDrdBodyBufferSize,
                            m_gift.get()));
  kc::testing::LoopbackConnection link = directory.Accept();
  ASSERT_TRUE(link.IsOpen());
  link.Receive(sizeof(ST_DRD_CONNECT_REQ));
  ST_DRD_CONNECT_RES accepted{};
  accepted.head.Set(kDrdVersion, DRD_CONNECT_RES, 0, sizeof accepted - kPacketHeaderSize);
  ASSERT_TRUE(link.Send(BytesOf(accepted)));
  ASSERT_TRUE(kc::testing::WaitUntil([&] { return m_drd->IsLinked(); }));
  auto nextReport = [&] {
    return RecordOf<ST_DRD_ADD_FILE_INFO>(link.Receive(sizeof(ST_DRD_ADD_FILE_INFO)));
  };

  addBlocks(501, 0, CFileManager::kReportMinBlocks - 1);
  files.ReportFileInfo2DRD();  // too few blocks
  addBlocks(501, CFileManager::kReportMinBlocks - 1, CFileManager::kReportMinBlocks);
  files.ReportFileInfo2DRD();
  ST_DRD_ADD_FILE_INFO report = nextReport();
  ExpectHead(report.head, DRD_ADD_FILE_INFO, 0, 40);
  EXPECT_EQ(uint64_t{report.storageFileNo}, 501u);
  EXPECT_EQ(uint64_t{report.size}, 0u);
  EXPECT_EQ(+report.blockCount, CFileManager::kReportMinBlocks);

  files.ReportFileInfo2DRD();  // unchanged
  addBlocks(501, CFileManager::kReportMinBlocks, CFileManager::kReportMinBlocks + 4);
  files.ReportFileInfo2DRD();
  EXPECT_EQ(+nextReport().blockCount, CFileManager::kReportMinBlocks + 4);
  REPORT_FILEINFO_DATA* kept = nullptr;
  ASSERT_EQ(m_drd->GetReportMap().Select(501, kept), 0);
  EXPECT_EQ(kept->blockCount, CFileManager::kReportMinBlocks + 4);

  link.Close();
  ASSERT_TRUE(kc::testing::WaitUntil([&] { return m_drd->GetReportMap().Select(501, kept) != 0; }));
}

// A frame never reaches beyond the receive buffer, whatever length its header announces.
TEST_F(DRDServiceSocketTest, ALengthBeyondTheReceiveBufferIsNoFrame) {
  kc::testing::LoopbackListener directory(false);
  ASSERT_TRUE(m_drd->Create(u"kestrum", "127.0.0.1", directory.port(), 2048, m_gift.get()));
  for (const uint32_t length : {0u, 2032u, 2033u, 0xFFFFFFF0u}) {
    ST_DRD_PKT_HEAD head{};
    head.Set(kDrdVersion, DRD_NODE_RES, 0, length);
    const unsigned int expected = length <= 2032 ? length + kPacketHeaderSize : 0;
    EXPECT_EQ(m_drd->GetProtocolSize(reinterpret_cast<unsigned char*>(&head)), expected) << length;
  }
}

}  // namespace
