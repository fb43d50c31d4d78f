// Files written and read through the file manager and its per-file data managers against the
// fake file-open and storage servers: whole uploads and read-backs, reads cut at block
// boundaries, the block cache, failing and silent storage servers, reconnects that must answer
// nobody, large files whose peer lookup is refused, and strangers on a file's peer port.
#include "CPlxFileDataManager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CDRDServiceSocket.h"
#include "CDataSockHandler.h"
#include "CReadAheadWindow.h"
#include "CResourceManager.h"
#include "CWriteBehindWindow.h"
#include "EngineResult.h"
#include "testsupport/FileServiceTestFixture.h"

namespace {

using fakecloud::ServerFault;
using fakecloud::StorageServer;
using fakecloud::UfrServer;
using file_test::Answer;
using file_test::Pattern;
using Kind = ServerFault::Kind;
using namespace std::chrono_literals;

// Stands in for the command server and lets a test wait for an answer.
class WaitingOwner : public file_test::RecordingOwner {
 public:
  int FileMangerResponse(unsigned int key, int ret, const unsigned char* data,
                         unsigned long long size) override {
    RecordingOwner::FileMangerResponse(key, ret, data, size);
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
    return 0;
  }

  // The first answer to the call; ret 1 when none came in time.
  Answer Wait(unsigned int callId) {
    std::unique_lock lock(m_mutex);
    std::vector<Answer> answers;
    m_changed.wait_for(lock, file_test::kPatience, [&] { return !(answers = Answers(callId)).empty(); });
    return answers.empty() ? Answer{1, {}, 0} : answers.front();
  }
  std::size_t Count(unsigned int callId) { return Answers(callId).size(); }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
};

class PlxFileDataManagerTest : public file_test::FileServiceTest {
 protected:
  static constexpr int kClientType = 1;

  ~PlxFileDataManagerTest() override {
    m_files.Stop();
    CDRDServiceSocket::ResetInstance();
    CDataSockHandler::SetRequestTimeout(std::chrono::seconds(CDataSockHandler::kRequestTimeoutSeconds));
  }

  unsigned int NextCall() { return ++m_lastCall; }

  int Open(uint64_t fileNo, uint64_t size, bool writeMode) {
    const unsigned int call = NextCall();
    m_files.Open(call, fileNo, size, writeMode ? 1 : 0, 1, kClientType, u"", m_snack.c_str(), "auth");
    return m_answers.Wait(call).ret;
  }
  int Close(uint64_t fileNo, int upOkFlag = 1) {
    const unsigned int call = NextCall();
    m_files.Close(call, fileNo, upOkFlag, m_snack.c_str(), "auth");
    return m_answers.Wait(call).ret;
  }
  // Sends the write and returns its call id; the data must stay until it is answered.
  unsigned int StartWrite(uint64_t fileNo, long long offset, std::string& data) {
    const unsigned int call = NextCall();
    m_files.Write(call, kClientType, fileNo, offset, static_cast<unsigned int>(data.size()),
                  reinterpret_cast<unsigned char*>(data.data()), m_snack.c_str(), "auth");
    return call;
  }
  int Write(uint64_t fileNo, long long offset, std::string data) {
    return m_answers.Wait(StartWrite(fileNo, offset, data)).ret;
  }
  Answer Read(uint64_t fileNo, long long offset, unsigned int size) {
    const unsigned int call = NextCall();
    std::vector<unsigned char> buffer(size);
    m_files.Read(call, kClientType, fileNo, offset, size, buffer.data(), m_snack.c_str(), "auth");
    return m_answers.Wait(call);
  }
  // The file read in 64 KiB calls; stops at the first failed call.
  std::string ReadAll(uint64_t fileNo, uint64_t size) {
    std::string bytes;
    for (uint64_t offset = 0; offset < size; offset += kBlockSize) {
      const Answer answer = Read(fileNo, static_cast<long long>(offset), kBlockSize);
      if (answer.ret != 0) break;
      bytes.append(answer.data.begin(), answer.data.end());
    }
    return bytes;
  }
  // Writes the contents in 64 KiB calls and closes the file as complete.
  void Upload(uint64_t fileNo, const std::string& contents) {
    ASSERT_EQ(Open(fileNo, contents.size(), true), 0);
    for (std::size_t offset = 0; offset < contents.size(); offset += kBlockSize)
      ASSERT_EQ(Write(fileNo, static_cast<long long>(offset), contents.substr(offset, kBlockSize)), 0);
    ASSERT_EQ(Close(fileNo), 0);
  }
  uint64_t Seed(const std::u16string& name, const std::string& contents) {
    return Model().SeedFile(Model().RootFolder(), name, contents).fileNo;
  }
  std::shared_ptr<CPlxFileDataManager> DataManager(uint64_t fileNo) {
    return std::dynamic_pointer_cast<CPlxFileDataManager>(m_files.Find(fileNo));
  }
  // The file's bytes as the block cache holds them, up to the first block it lacks.
  std::string CachedBytes(uint64_t fileNo, uint64_t size) {
    const unsigned long long storageFileNo = DataManager(fileNo)->GetFileInfo()->storageFileNo;
    std::string bytes;
    std::vector<char> block(kBlockSize);
    for (unsigned int n = 0; bytes.size() < size; ++n) {
      const unsigned int loaded =
          CResourceManager::GetInstance()->Load(storageFileNo, n, kBlockSize, block.data());
      if (loaded == 0) break;
      bytes.append(block.data(), loaded);
    }
    return bytes;
  }
  std::string Stored(uint64_t fileNo) { return Model().StoredBytes(Model().Find(fileNo)->storageFileNo); }
  // The offsets of the block reads the storage server was sent, in order.
  std::vector<uint64_t> ReadOffsets() {
    std::vector<uint64_t> offsets;
    for (const fakecloud::LoggedFrame& frame : m_cloud.Storage().Requests()) {
      ST_DRD_BLOCK_READ_REQ request{};
      if (frame.header.code != StorageServer::kRead || frame.bytes.size() < sizeof request) continue;
      std::memcpy(&request, frame.bytes.data(), sizeof request);
      offsets.push_back(request.offset);
    }
    return offsets;
  }

  WaitingOwner m_answers;
  CFileManager m_files{&m_answers, CPlxFileDataManager::Factory({"127.0.0.1", false})};
  unsigned int m_lastCall = 100;
};

constexpr uint64_t kFourBlocksAndTail = 4 * kBlockSize + 500;

TEST_F(PlxFileDataManagerTest, AWrittenFileReadsBackAndAgainFromTheBlockCache) {
  const std::string contents = Pattern(kFourBlocksAndTail);
  const uint64_t fileNo = NewFile(u"four-and-tail");
  Upload(fileNo, contents);
  EXPECT_EQ(Stored(fileNo), contents);
  EXPECT_EQ(Model().Find(fileNo)->size, contents.size());
  EXPECT_EQ(Model().Find(fileNo)->uploadComplete, 1u);
  EXPECT_EQ(m_cloud.Storage().CountOf(StorageServer::kWrite), 5u);

  ASSERT_EQ(Open(fileNo, contents.size(), false), 0);
  EXPECT_EQ(ReadAll(fileNo, contents.size()), contents);
  const std::size_t readsAtServer = m_cloud.Storage().CountOf(StorageServer::kRead);
  EXPECT_EQ(readsAtServer, 5u);
  // A block from the storage server reaches the block cache just after its caller has it.
  ASSERT_TRUE(kc::testing::WaitUntil([&] { return CachedBytes(fileNo, contents.size()) == contents; }));
  EXPECT_EQ(ReadAll(fileNo, contents.size()), contents);
  EXPECT_EQ(m_cloud.Storage().CountOf(StorageServer::kRead), readsAtServer);
  EXPECT_EQ(Close(fileNo), 0);
  EXPECT_EQ(m_files.Find(fileNo), nullptr);
}

// Each read is answered once, with the bytes all its pieces copied: from the storage server the
// first time, from the block cache the second.
TEST_F(PlxFileDataManagerTest, ReadsCutAtBlockBoundariesAreAnsweredOnceWithEveryByte) {
  struct Case {
    long long offset;
    unsigned int size;
  };
  const Case cases[] = {
      {100, kBlockSize},                                 // two pieces: 65,436 and 100 bytes
      {kBlockSize, kBlockSize},                          // one whole block
      {70000, 10},                                       // within block 1
      {4 * kBlockSize - 36, 1000},                       // two pieces, the second ends at the end of the file
      {4 * kBlockSize + 450, 100},                       // runs past the end of the file
      {static_cast<long long>(kFourBlocksAndTail), 10},  // starts at the end of the file
  };
  const std::string contents = Pattern(kFourBlocksAndTail);
  const uint64_t fileNo = Seed(u"cut", contents);
  ASSERT_EQ(Open(fileNo, contents.size(), false), 0);
  for (const char* source : {"storage server", "block cache"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(source) + " offset " + std::to_string(c.offset));
      const unsigned int call = m_lastCall + 1;
      const Answer answer = Read(fileNo, c.offset, c.size);
      const std::string expected = contents.substr(std::min<std::size_t>(c.offset, contents.size()), c.size);
      EXPECT_EQ(answer.ret, 0);
      EXPECT_EQ(answer.size, expected.size());
      EXPECT_EQ(std::string(answer.data.begin(), answer.data.end()), expected);
      EXPECT_EQ(m_answers.Count(call), 1u);
    }
  }
}

TEST_F(PlxFileDataManagerTest, AReadFailingOnItsSocketFiveTimesGetsTheSocketsError) {
  const std::string contents = Pattern(3 * kBlockSize);
  const uint64_t fileNo = Seed(u"failing", contents);
  ASSERT_EQ(Open(fileNo, contents.size(), false), 0);

  m_cloud.Storage().ClearLog();
  m_cloud.Storage().FailNext(StorageServer::kRead, {Kind::Result, -5}, 4);
  const Answer recovered = Read(fileNo, 0, kBlockSize);
  EXPECT_EQ(recovered.ret, 0);
  EXPECT_EQ(std::string(recovered.data.begin(), recovered.data.end()), contents.substr(0, kBlockSize));
  // The next block is read ahead: the failures below are the read's own.
  ASSERT_TRUE(m_cloud.Storage().WaitForRequests(StorageServer::kRead, 6, file_test::kPatience));

  m_cloud.Storage().ClearLog();
  m_cloud.Storage().FailNext(StorageServer::kRead, {Kind::Result, -5}, 5);
  const unsigned int call = m_lastCall + 1;
  EXPECT_EQ(Read(fileNo, 2 * kBlockSize, kBlockSize).ret, -5);
  EXPECT_EQ(m_cloud.Storage().CountOf(StorageServer::kRead), 5u);
  EXPECT_EQ(m_answers.Count(call), 1u);
}

// Read in sequence, each block is asked of the storage server once, the next ones ahead of their
// reads. Opened with its size, no block past the end is asked for; opened without, the blocks
// read ahead past the end (whose replies bring nothing) are fewer than the read-ahead window.
TEST_F(PlxFileDataManagerTest, AFileReadInSequenceIsAskedForEachBlockOnceAndTheNextAhead) {
  const std::string contents = Pattern(kFourBlocksAndTail);
  for (const uint64_t openSize : {kFourBlocksAndTail, uint64_t{0}}) {
    SCOPED_TRACE(openSize);
    const uint64_t fileNo = Seed(openSize ? u"sequence-sized" : u"sequence", contents);
    ASSERT_EQ(Open(fileNo, openSize, false), 0);
    m_cloud.Storage().ClearLog();
    const Answer first = Read(fileNo, 0, kBlockSize);
    EXPECT_EQ(std::string(first.data.begin(), first.data.end()), contents.substr(0, kBlockSize));
    ASSERT_TRUE(m_cloud.Storage().WaitForRequests(StorageServer::kRead, 2, file_test::kPatience));

    EXPECT_TRUE(ReadAll(fileNo, contents.size()) == contents);
    std::vector<uint64_t> expected;
    for (uint64_t offset = 0; offset < contents.size(); offset += kBlockSize) expected.push_back(offset);
    std::vector<uint64_t> offsets = ReadOffsets();
    if (!openSize && offsets.size() > expected.size()) {
      EXPECT_LT(offsets.size() - expected.size(), CReadAheadWindow::kMaxBlocks);
      for (std::size_t n = expected.size(); n < offsets.size(); ++n) expected.push_back(n * kBlockSize);
    }
    EXPECT_EQ(offsets, expected);
    EXPECT_EQ(Close(fileNo), 0);
  }
}

// A read-ahead that fails is dropped: the read of its block goes to the storage server again, over
// a new connection when the server dropped the last, and gets the block.
TEST_F(PlxFileDataManagerTest, AFailedReadAheadLeavesTheNextReadWhole) {
  struct Case {
    const char* name;
    ServerFault fault;
  };
  const Case cases[] = {
      {"refused", {Kind::Result, -5}},
      {"with a wrong check", {Kind::BadCheck}},
      {"the connection dropped", {Kind::Drop}},
  };
  const std::string contents = Pattern(2 * kBlockSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t fileNo = Seed(std::u16string(c.name, c.name + std::strlen(c.name)), contents);
    ASSERT_EQ(Open(fileNo, contents.size(), false), 0);
    m_cloud.Storage().ClearLog();
    m_cloud.Storage().FailNext(StorageServer::kRead, {Kind::Pass});
    m_cloud.Storage().FailNext(StorageServer::kRead, c.fault);
    ASSERT_EQ(Read(fileNo, 0, kBlockSize).ret, 0);
    ASSERT_TRUE(m_cloud.Storage().WaitForRequests(StorageServer::kRead, 2, file_test::kPatience));

    const unsigned int call = m_lastCall + 1;
    const Answer answer = Read(fileNo, kBlockSize, kBlockSize);
    EXPECT_EQ(answer.ret, 0);
    EXPECT_TRUE(std::string(answer.data.begin(), answer.data.end()) ==
                contents.substr(kBlockSize, kBlockSize));
    EXPECT_EQ(m_answers.Count(call), 1u);
    // The read-ahead is not sent again on its own.
    EXPECT_EQ(ReadOffsets(), (std::vector<uint64_t>{0, kBlockSize, kBlockSize}));
    EXPECT_EQ(Close(fileNo), 0);
  }
}

// The file's open is answered once: a storage connection that later ends, after a read the
// server refused with an open error, neither answers the open again nor lets go of the file.
TEST_F(PlxFileDataManagerTest, AConnectionEndingAfterTheOpenLeavesTheFileOpen) {
  const std::string contents = Pattern(kBlockSize);
  const uint64_t fileNo = Seed(u"opened", contents);
  const unsigned int open = m_lastCall + 1;
  ASSERT_EQ(Open(fileNo, contents.size(), false), 0);

  m_cloud.Storage().FailNext(StorageServer::kRead, {Kind::Result, -925}, 5);
  EXPECT_EQ(Read(fileNo, 0, kBlockSize).ret, -925);
  m_cloud.Storage().DropConnections();
  ASSERT_TRUE(kc::testing::WaitUntil([&] {
    const auto manager = DataManager(fileNo);
    return !manager || manager->IsDataSocketEmpty();
  }));

  EXPECT_EQ(m_answers.Count(open), 1u);
  ASSERT_NE(DataManager(fileNo), nullptr);
  EXPECT_EQ(DataManager(fileNo)->GetOpenCount(), 1);
  const Answer again = Read(fileNo, 0, kBlockSize);
  EXPECT_EQ(again.ret, 0);
  EXPECT_EQ(std::string(again.data.begin(), again.data.end()), contents);
}

// The request on the wire times out after 5 to 6 seconds: its socket is closed with -916, a new
// connection to the storage server is made, and the request goes out again.
TEST_F(PlxFileDataManagerTest, ASilentStorageServerIsLeftAndTheReadSentAgain) {
  // Out-waited sooner than in the product, still long enough for the read sent again.
  CDataSockHandler::SetRequestTimeout(2s);
  const std::string contents = Pattern(kBlockSize + 10);
  const uint64_t fileNo = Seed(u"silent", contents);
  ASSERT_EQ(Open(fileNo, contents.size(), false), 0);
  m_cloud.Storage().ClearLog();
  m_cloud.Storage().FailNext(StorageServer::kRead, {Kind::Silence});

  const Answer answer = Read(fileNo, kBlockSize, 10);
  EXPECT_EQ(answer.ret, 0);
  EXPECT_EQ(std::string(answer.data.begin(), answer.data.end()), contents.substr(kBlockSize));
  EXPECT_EQ(m_cloud.Storage().CountOf(StorageServer::kRead), 2u);
  EXPECT_EQ(m_cloud.Storage().CountOf(StorageServer::kOpen), 1u);  // the new connection's block open
}

// The storage server answers a write in the middle of an upload too late: its socket is closed
// and the write sent again on another of the file's connections. The write was answered once,
// when it was taken; the close waits for the write, and the upload goes on in the same stored
// file, so no block written before is lost.
TEST_F(PlxFileDataManagerTest, ADelayedWriteIsSentAgainAndAnsweredOnce) {
  const std::string contents = Pattern(3 * kBlockSize);
  const uint64_t fileNo = NewFile(u"delayed");
  ASSERT_EQ(Open(fileNo, contents.size(), true), 0);
  ASSERT_EQ(Write(fileNo, 0, contents.substr(0, kBlockSize)), 0);
  ASSERT_TRUE(kc::testing::WaitUntil([&] { return m_cloud.Storage().CountOf(StorageServer::kWrite) == 1; }));
  const std::size_t opensAtUfr = m_cloud.Ufr().CountOf(UfrServer::kOpen);
  // The reply comes three seconds after the time-out, as with the product's time-out of five.
  CDataSockHandler::SetRequestTimeout(2s);
  m_cloud.Storage().FailNext(StorageServer::kWrite, {Kind::Delay, 0, 5s});

  std::string second = contents.substr(kBlockSize, kBlockSize);
  const unsigned int call = StartWrite(fileNo, kBlockSize, second);
  const Answer answer = m_answers.Wait(call);
  EXPECT_EQ(answer.ret, 0);
  EXPECT_EQ(answer.size, contents.size());

  ASSERT_EQ(Write(fileNo, 2 * kBlockSize, contents.substr(2 * kBlockSize)), 0);
  ASSERT_EQ(Close(fileNo), 0);
  EXPECT_EQ(m_cloud.Ufr().CountOf(UfrServer::kOpen), opensAtUfr);
  EXPECT_EQ(m_answers.Count(call), 1u);
  EXPECT_TRUE(Stored(fileNo) == contents);
  EXPECT_EQ(Model().Find(fileNo)->size, contents.size());
  EXPECT_EQ(Model().Find(fileNo)->uploadComplete, 1u);
}

// A file written is opened on further connections to the storage server once a write on the
// first came back quickly. One of them refused by the server while writes wait fails none of them: the writes
// go over the other connections.
TEST_F(PlxFileDataManagerTest, AFurtherConnectionOfAWrittenFileRefusedByTheServerFailsNoCall) {
  constexpr unsigned int kWrites = 12;
  const std::string contents = Pattern(kWrites * kBlockSize);
  const uint64_t fileNo = NewFile(u"spread");
  const std::size_t opensBefore = m_cloud.Storage().CountOf(StorageServer::kOpen);
  m_cloud.Storage().FailNext(StorageServer::kOpen, {Kind::Pass});
  m_cloud.Storage().FailNext(StorageServer::kOpen, {Kind::Result, -925});
  // The server stops at the first further open until the writes wait in the engine.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto opensSeen = std::make_shared<std::size_t>(0);  // touched on the server's thread only
  m_cloud.Storage().OnRequest([released, opensSeen](const fakecloud::LoggedFrame& frame) {
    if (frame.header.code == StorageServer::kOpen && ++*opensSeen == 2) released.wait();
  });
  ASSERT_EQ(Open(fileNo, contents.size(), true), 0);
  std::vector<std::string> chunks;
  for (unsigned int n = 0; n < kWrites; ++n) chunks.push_back(contents.substr(n * kBlockSize, kBlockSize));
  std::vector<unsigned int> calls;
  for (unsigned int n = 0; n < kWrites; ++n) calls.push_back(StartWrite(fileNo, n * kBlockSize, chunks[n]));
  for (unsigned int n = 0; n < CWriteBehindWindow::kMaxWrites; ++n)
    EXPECT_EQ(m_answers.Wait(calls[n]).ret, 0);
  release.set_value();
  for (unsigned int n = CWriteBehindWindow::kMaxWrites; n < kWrites; ++n)
    EXPECT_EQ(m_answers.Wait(calls[n]).ret, 0) << "write " << n + 1;
  m_cloud.Storage().OnRequest(nullptr);
  EXPECT_TRUE(kc::testing::WaitUntil([&] {
    return m_cloud.Storage().CountOf(StorageServer::kOpen) ==
           opensBefore + CPlxFileDataManager::kWriteConnections;
  }));
  EXPECT_EQ(Close(fileNo), 0);
  EXPECT_TRUE(Stored(fileNo) == contents);
  EXPECT_EQ(Model().Find(fileNo)->uploadComplete, 1u);
  m_cloud.Storage().ClearFaults();
}

// An upload closed unfinished and done again, shorter: the file holds the new bytes only.
TEST_F(PlxFileDataManagerTest, AnUploadDoneAgainAfterAnUnfinishedOneHoldsOnlyItsOwnBytes) {
  const uint64_t fileNo = NewFile(u"again");
  ASSERT_EQ(Open(fileNo, 3 * kBlockSize, true), 0);
  for (long long offset : {0ll, 1ll * kBlockSize, 2ll * kBlockSize})
    ASSERT_EQ(Write(fileNo, offset, Pattern(kBlockSize)), 0);
  ASSERT_EQ(Close(fileNo, 0), 0);

  const std::string contents(kBlockSize + 10, 'n');
  Upload(fileNo, contents);
  ASSERT_EQ(Open(fileNo, contents.size(), false), 0);
  EXPECT_TRUE(ReadAll(fileNo, 3 * kBlockSize) == contents);
  EXPECT_EQ(Close(fileNo), 0);
}

// The write that needed the reopen was answered when it was taken: its failure is the close's
// answer, and a file whose write failed is never closed complete; the file stays open for its
// caller until a close that gives the upload up.
TEST_F(PlxFileDataManagerTest, AReopenRefusedByTheFileOpenServerFailsTheUploadAtItsClose) {
  const uint64_t fileNo = NewFile(u"refused-reopen");
  const std::size_t opens = m_cloud.Storage().CountOf(StorageServer::kOpen);
  ASSERT_EQ(Open(fileNo, 2 * kBlockSize, true), 0);
  ASSERT_EQ(Write(fileNo, 0, Pattern(kBlockSize)), 0);
  ASSERT_TRUE(kc::testing::WaitUntil([&] { return m_cloud.Storage().CountOf(StorageServer::kWrite) == 1; }));
  // The further connections, which follow the first write, are all there before they are dropped.
  ASSERT_TRUE(m_cloud.Storage().WaitForRequests(StorageServer::kOpen,
                                                opens + CPlxFileDataManager::kWriteConnections, 20s));
  const std::size_t closesAtUfr = m_cloud.Ufr().CountOf(UfrServer::kClose);
  m_cloud.Storage().DropConnections();
  ASSERT_TRUE(kc::testing::WaitUntil([&] { return DataManager(fileNo)->IsDataSocketEmpty(); }));
  m_cloud.Ufr().FailNext(UfrServer::kOpen, {Kind::Result, -7});

  EXPECT_EQ(Write(fileNo, kBlockSize, Pattern(kBlockSize)), 0);
  EXPECT_EQ(Close(fileNo), -7);
  EXPECT_EQ(m_cloud.Ufr().CountOf(UfrServer::kClose), closesAtUfr);
  EXPECT_EQ(Model().Find(fileNo)->uploadComplete, 0u);
  ASSERT_NE(DataManager(fileNo), nullptr);  // the file stays open for its caller
  EXPECT_EQ(Close(fileNo, 0), 0);
  EXPECT_EQ(m_files.Find(fileNo), nullptr);
}

// Writes are answered as they are taken, up to the window's worth ahead of the storage server. A
// server that fails the upload while the window is full (held at the write before) leaves no
// complete entry: the failure answers the writes still waiting or the close, and the close with
// the upload-complete flag never reaches the file-open server.
TEST_F(PlxFileDataManagerTest, AnUploadFailingWithTheWriteWindowFullIsNeverClosedComplete) {
  constexpr unsigned int kWrites = 20;
  constexpr unsigned int kFailing = 12;  // the first write to fail, counted from 1
  const struct {
    const char* name;
    ServerFault fault;
    int expected;
  } cases[] = {
      {"refused", {Kind::Result, -5}, -5},
      {"connection dropped at every write", {Kind::Drop}, EngineResult::kLinkDown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t fileNo = NewFile(std::u16string(c.name, c.name + std::strlen(c.name)));
    ASSERT_EQ(Open(fileNo, uint64_t{kWrites} * kBlockSize, true), 0);
    const std::size_t closesAtUfr = m_cloud.Ufr().CountOf(UfrServer::kClose);
    for (unsigned int n = 1; n < kFailing; ++n)
      m_cloud.Storage().FailNext(StorageServer::kWrite, {Kind::Pass});
    m_cloud.Storage().FailNext(StorageServer::kWrite, c.fault, 100);
    // The server stops at the write before the failing one until every write was handed over.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto writesSeen = std::make_shared<std::size_t>(0);  // touched on the server's thread only
    m_cloud.Storage().OnRequest([released, writesSeen](const fakecloud::LoggedFrame& frame) {
      if (frame.header.code == StorageServer::kWrite && ++*writesSeen == kFailing - 1) released.wait();
    });
    std::vector<std::string> chunks(kWrites, Pattern(kBlockSize));
    std::vector<unsigned int> calls;
    for (unsigned int n = 0; n < kWrites; ++n) calls.push_back(StartWrite(fileNo, n * kBlockSize, chunks[n]));
    release.set_value();
    std::vector<int> answers;
    for (const unsigned int call : calls) answers.push_back(m_answers.Wait(call).ret);
    m_cloud.Storage().OnRequest(nullptr);
    for (unsigned int n = 0; n < kFailing; ++n) EXPECT_EQ(answers[n], 0) << "write " << n + 1;
    for (unsigned int n = kFailing; n < kWrites; ++n)
      EXPECT_TRUE(answers[n] == 0 || answers[n] == c.expected) << "write " << n + 1 << ": " << answers[n];
    EXPECT_EQ(Close(fileNo), c.expected);
    EXPECT_EQ(m_cloud.Ufr().CountOf(UfrServer::kClose), closesAtUfr);
    EXPECT_EQ(Model().Find(fileNo)->uploadComplete, 0u);
    EXPECT_EQ(Close(fileNo, 0), 0);
    m_cloud.Storage().ClearFaults();
  }
}

// However the storage server's block open fails (refused, malformed, dropped or left unanswered),
// the open is answered with the socket's error and the file is let go, so that it can be opened
// for writing again.
TEST_F(PlxFileDataManagerTest, EveryFailedBlockOpenAnswersTheOpenAndLetsGoOfTheFile) {
  struct Case {
    const char* name;
    ServerFault fault;
    int expected;
  };
  const Case cases[] = {
      {"a listed refusal", {Kind::Result, -925}, -925},
      {"a refusal with an unlisted code", {Kind::Result, -5}, EngineResult::kProtocol},
      {"a reply with a wrong check", {Kind::BadCheck}, EngineResult::kCheckMismatch},
      {"the connection dropped", {Kind::Drop}, EngineResult::kLinkDown},
      {"no answer within 5 to 6 seconds", {Kind::Silence}, EngineResult::kNoReply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t fileNo = NewFile(std::u16string(c.name, c.name + std::strlen(c.name)));
    const std::size_t opens = m_cloud.Storage().CountOf(StorageServer::kOpen);
    m_cloud.Storage().FailNext(StorageServer::kOpen, c.fault);
    const unsigned int call = m_lastCall + 1;
    EXPECT_EQ(Open(fileNo, kBlockSize, true), c.expected);
    EXPECT_EQ(m_answers.Count(call), 1u);
    EXPECT_EQ(m_files.Find(fileNo), nullptr);

    ASSERT_EQ(Open(fileNo, kBlockSize, true), 0);
    ASSERT_EQ(Write(fileNo, 0, Pattern(kBlockSize)), 0);
    // The further connections' opens, which follow the first write, reach the server before the
    // next case sets its fault.
    ASSERT_TRUE(m_cloud.Storage().WaitForRequests(StorageServer::kOpen,
                                                  opens + 1 + CPlxFileDataManager::kWriteConnections, 20s));
    EXPECT_EQ(Close(fileNo), 0);
  }
}

// A read that comes while its file is still being opened waits for the open; when the open fails,
// the file is let go and the read gets the open's error instead of waiting for ever.
TEST_F(PlxFileDataManagerTest, CallsQueuedBehindAFailedOpenGetItsError) {
  struct Case {
    const char* name;
    bool storageRefuses;
    int expected;
  };
  const Case cases[] = {
      {"the file-open server does not know the file", false, fakecloud::result::kNotFound},
      {"the storage server refuses the file", true, -925},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t fileNo = c.storageRefuses ? Seed(u"refused", "contents") : 999999;
    m_cloud.Ufr().FailNext(UfrServer::kOpen, {Kind::Delay, 0, 300ms});  // the read comes meanwhile
    if (c.storageRefuses) m_cloud.Storage().FailNext(StorageServer::kOpen, {Kind::Result, -925});
    const unsigned int open = NextCall();
    m_files.Open(open, fileNo, 8, 0, 1, kClientType, u"", m_snack.c_str(), "auth");
    const unsigned int read = NextCall();
    std::vector<unsigned char> buffer(8);
    m_files.Read(read, kClientType, fileNo, 0, 8, buffer.data(), m_snack.c_str(), "auth");

    EXPECT_EQ(m_answers.Wait(open).ret, c.expected);
    EXPECT_EQ(m_answers.Wait(read).ret, c.expected);
    EXPECT_EQ(m_answers.Count(read), 1u);
    EXPECT_EQ(m_files.Find(fileNo), nullptr);
  }
}

// A close the file-open server refuses leaves the file open, and the caller's next close is sent
// to the server again and answered by it.
TEST_F(PlxFileDataManagerTest, ACloseRefusedByTheFileOpenServerIsAskedAgainByTheNextClose) {
  const uint64_t fileNo = NewFile(u"refused-close");
  const std::string contents = Pattern(kBlockSize + 10);
  ASSERT_EQ(Open(fileNo, contents.size(), true), 0);
  ASSERT_EQ(Write(fileNo, 0, contents.substr(0, kBlockSize)), 0);
  ASSERT_EQ(Write(fileNo, kBlockSize, contents.substr(kBlockSize)), 0);
  m_cloud.Ufr().FailNext(UfrServer::kClose, {Kind::Result, -5});

  EXPECT_EQ(Close(fileNo), -5);
  EXPECT_EQ(Model().Find(fileNo)->uploadComplete, 0u);
  EXPECT_EQ(Close(fileNo), 0);
  EXPECT_EQ(m_cloud.Ufr().CountOf(UfrServer::kClose), 2u);
  EXPECT_EQ(Model().Find(fileNo)->uploadComplete, 1u);
  EXPECT_EQ(m_files.Find(fileNo), nullptr);
  EXPECT_TRUE(Stored(fileNo) == contents);
}

TEST_F(PlxFileDataManagerTest, AFileClosedUnfinishedNeverReachesTheFileOpenServer) {
  const uint64_t fileNo = NewFile(u"unfinished");
  ASSERT_EQ(Open(fileNo, kBlockSize, true), 0);
  ASSERT_EQ(Write(fileNo, 0, Pattern(kBlockSize)), 0);
  EXPECT_EQ(Close(fileNo, 0), 0);
  EXPECT_EQ(m_cloud.Ufr().CountOf(UfrServer::kClose), 0u);
  EXPECT_EQ(m_files.Find(fileNo), nullptr);
  EXPECT_EQ(Model().Find(fileNo)->uploadComplete, 0u);
}

// Above 20 MiB a lost connection first asks the block directory for peers; it is not linked, so
// the file is read from the storage server all the same.
TEST_F(PlxFileDataManagerTest, AFileAbove20MiBReadsCompletelyThroughTheStorageServer) {
  const std::string contents = Pattern(CFileInfo::kLargeFileSize + 3 * kBlockSize + 77);
  const uint64_t fileNo = Seed(u"large", contents);
  ASSERT_EQ(Open(fileNo, contents.size(), false), 0);
  ASSERT_GE(DataManager(fileNo)->GetFileInfo()->GetUsedBlockCount(), CPlxFileDataManager::kNodeRequestBlocks);

  std::string bytes = ReadAll(fileNo, contents.size() / 2);
  m_cloud.Storage().DropConnections();
  for (uint64_t offset = bytes.size(); offset < contents.size(); offset += kBlockSize) {
    const Answer answer = Read(fileNo, static_cast<long long>(offset), kBlockSize);
    ASSERT_EQ(answer.ret, 0) << offset;
    bytes.append(answer.data.begin(), answer.data.end());
  }
  EXPECT_TRUE(bytes == contents);
  EXPECT_EQ(CDRDServiceSocket::Instance()->GetLinkState(), CDRDServiceSocket::kNotLinked);
  EXPECT_EQ(CDRDServiceSocket::Instance()->GetPendingList().GetSize(), 0u);
  EXPECT_EQ(Close(fileNo), 0);
}

std::string Packet(uint16_t code, const std::vector<unsigned char>& body) {
  ST_DRD_PKT_HEAD head{};
  head.Set(kDrdVersion, code, 0, static_cast<uint32_t>(body.size()));
  std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
  return bytes.append(body.begin(), body.end());
}

// No reverse connection is ever asked for, so a peer on a file's port is refused whatever it
// sends first, and nothing it sent reaches the file.
TEST_F(PlxFileDataManagerTest, APeerConnectingToAFilesPortIsRefused) {
  const std::string contents = Pattern(kBlockSize);
  const uint64_t fileNo = Seed(u"stranger", contents);
  ASSERT_EQ(Open(fileNo, contents.size(), false), 0);
  const unsigned short port = DataManager(fileNo)->GetListenPort();
  ASSERT_NE(port, 0);

  std::vector<unsigned char> openedAndData(16 + kBlockSize, 0);
  openedAndData[12] = 0x10;  // a read reply's data length of 4,096
  std::vector<unsigned char> reverse(36, 0);
  reverse[32] = 7;  // a reverse identifier never issued
  const std::string firsts[] = {Packet(DRD_BLOCK_OPEN_RES, std::vector<unsigned char>(16, 0)),
                                Packet(DRD_BITMAP, {1, 0, 0, 0, 0xFF}),
                                Packet(DRD_BLOCK_READ_RES, openedAndData), Packet(DRD_REVERSE_CONN, reverse)};
  for (const std::string& first : firsts) {
    kc::testing::LoopbackConnection peer = kc::testing::ConnectToLoopback(port);
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(peer.Send(first));
    EXPECT_TRUE(peer.WaitForPeerClose());
  }
  const Answer answer = Read(fileNo, 0, kBlockSize);
  EXPECT_EQ(answer.ret, 0);
  EXPECT_EQ(std::string(answer.data.begin(), answer.data.end()), contents);
}

// A peer that connects to the port of a file being written and says nothing is let go after the
// same 5 to 6 seconds a storage server has to open the file, so that it cannot keep the file
// from reconnecting to the storage server.
TEST_F(PlxFileDataManagerTest, ASilentPeerOnAFilesPortDoesNotHoldUpItsWrites) {
  CDataSockHandler::SetRequestTimeout(1s);  // the silent peer is let go sooner
  const std::string contents = Pattern(2 * kBlockSize);
  const uint64_t fileNo = NewFile(u"silent-peer");
  ASSERT_EQ(Open(fileNo, contents.size(), true), 0);
  ASSERT_EQ(Write(fileNo, 0, contents.substr(0, kBlockSize)), 0);
  kc::testing::LoopbackConnection peer = kc::testing::ConnectToLoopback(DataManager(fileNo)->GetListenPort());
  ASSERT_TRUE(peer.IsOpen());
  m_cloud.Storage().DropConnections();

  EXPECT_EQ(Write(fileNo, kBlockSize, contents.substr(kBlockSize)), 0);
  EXPECT_TRUE(peer.WaitForPeerClose());
  ASSERT_EQ(Close(fileNo), 0);
  EXPECT_TRUE(Stored(fileNo) == contents);
}

}  // namespace
