// The file manager with scripted data managers: which calls reach a file's data manager, the
// open counts, and every refusal and failure answered to the command server.
#include "CFileManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AccountModel.h"
#include "CUFRServiceSocket.h"
#include "EngineResult.h"
#include "testsupport/FileLayerTestSupport.h"

namespace {

using file_test::Answer;
using file_test::RecordingDataManager;
using file_test::RecordingOwner;

// Records the calls the file manager makes; results come only when the test gives them.
class ScriptedDataManager : public RecordingDataManager {
 public:
  using RecordingDataManager::RecordingDataManager;

  void Start() override { calls.push_back("Start"); }
  void Stop() override { calls.push_back("Stop"); }
  int FileOpen(unsigned int callId, bool writeMode) override {
    calls.push_back("FileOpen " + std::to_string(callId) + (writeMode ? " write" : " read"));
    return 0;
  }
  int FileClose(unsigned int callId, int upOkFlag) override {
    calls.push_back("FileClose " + std::to_string(callId) + " " + std::to_string(upOkFlag));
    return 0;
  }
  int Read(unsigned int callId, int, unsigned long long, long long, unsigned int, unsigned char*, const char*,
           const char*) override {
    calls.push_back("Read " + std::to_string(callId));
    return 0;
  }
  // Only recorded: no socket goes away by itself here, so a test must call OnClose to play the end
  // of the last one.
  void DestroyDataSocketHandler() override { calls.push_back("DestroyDataSocketHandler"); }

  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// Sets up a file manager whose factory makes scripted data managers and whose owner records the
// answers. The tests play both neighbours: they send requests as the command server would and feed
// results through NotifyResponse and OnClose as a data manager would.
class FileManagerTest : public ::testing::Test {
 protected:
  static constexpr unsigned long long kFile = 77;

  FileManagerTest()
      : m_manager(&m_owner, [this](CFileManager* fileManager) {
          // The test keeps its own reference, so a data manager can still be inspected after the
          // file manager has dropped it.
          m_made.push_back(std::make_shared<ScriptedDataManager>(fileManager));
          return m_made.back();
        }) {}
  // The file-open client is one instance for the whole process; resetting it keeps its state from
  // reaching the next test.
  ~FileManagerTest() override { CUFRServiceSocket::ResetInstance(); }

  // Uses the served storage type, 1, and a snack that decodes, so an open made this way can be
  // refused only for the state of the file or the link.
  int Open(unsigned int callId, int writeMode, unsigned long long fileNo = kFile) {
    return m_manager.Open(callId, fileNo, 1000, writeMode, 1, 1, u"", m_snack.c_str(), "auth");
  }
  int Close(unsigned int callId, unsigned long long fileNo = kFile) {
    return m_manager.Close(callId, fileNo, 1, m_snack.c_str(), "auth");
  }
  // The file-open server accepted the open of the last data manager made.
  void AcceptedAtServer() { m_made.back()->GetFileInfo()->fileOpen = 1; }
  // Returns every answer given for the call, so comparing with a one-element list catches a
  // missing answer as well as a second one.
  std::vector<int> Results(unsigned int callId) {
    std::vector<int> results;
    for (const Answer& answer : m_owner.Answers(callId)) results.push_back(answer.ret);
    return results;
  }
  // at throws when no such data manager was made, so the test fails there instead of reading past
  // the end.
  ScriptedDataManager& Made(std::size_t index = 0) { return *m_made.at(index); }

  // The order of these members matters. The snack is issued by the model above it, and the file
  // manager comes last so that it is destroyed first: its destructor stops the data managers still
  // open, while the owner and the list are still there.
  fakecloud::AccountModel m_model;
  const std::string m_snack = m_model.IssueSnack();
  RecordingOwner m_owner;
  std::vector<std::shared_ptr<ScriptedDataManager>> m_made;
  CFileManager m_manager;
};

// Each refusal must show twice, as the return value and as exactly one answer to the owner.
TEST_F(FileManagerTest, RefusesWhatItCannotServe) {
  unsigned char buffer[16] = {};
  struct Case {
    const char* name;
    std::function<int(unsigned int)> call;
    int expected;
  };
  const Case cases[] = {
      {"read of a file never opened",
       [&](unsigned int id) { return m_manager.Read(id, 1, kFile, 0, 16, buffer, m_snack.c_str(), "a"); },
       EngineResult::kInvalidFile},
      {"write of a file never opened",
       [&](unsigned int id) { return m_manager.Write(id, 1, kFile, 0, 16, buffer, m_snack.c_str(), "a"); },
       EngineResult::kInvalidFile},
      {"close of a file never opened", [&](unsigned int id) { return Close(id); },
       EngineResult::kInvalidFile},
      {"open of another storage type",
       [&](unsigned int id) { return m_manager.Open(id, kFile, 0, 0, 2, 1, u"", m_snack.c_str(), "a"); },
       EngineResult::kUnknownType},
      {"open with a snack that does not decode",
       [&](unsigned int id) { return m_manager.Open(id, kFile, 0, 0, 1, 1, u"", "00FF", "a"); },
       EngineResult::kSnackDecode},
  };
  unsigned int callId = 100;
  for (const Case& c : cases) {
    // Each case has a call number of its own, from 101 up, so that the answers of one case cannot
    // satisfy another.
    ++callId;
    EXPECT_EQ(c.call(callId), c.expected) << c.name;
    EXPECT_EQ(Results(callId), std::vector<int>{c.expected}) << c.name;
  }
  // The two refused opens must fail before the factory is called.
  EXPECT_TRUE(m_made.empty());
}

TEST_F(FileManagerTest, AnOpenStartsADataManagerWithTheFilledRecord) {
  ASSERT_EQ(Open(1, 1), 0);
  ASSERT_EQ(m_made.size(), 1u);
  // Start has to come before FileOpen, and the nonzero write mode must arrive as true.
  EXPECT_EQ(Made().calls, (Calls{"Start", "FileOpen 1 write"}));
  const CFileInfo& info = *Made().GetFileInfo();
  EXPECT_EQ(info.userFileNo, kFile);
  EXPECT_EQ(info.GetFileSize(), 1000u);
  EXPECT_EQ(info.writeMode, 1);
  EXPECT_EQ(info.storageType, 1);
  EXPECT_EQ(std::string(info.snack), m_snack);
  EXPECT_EQ(info.snackInfo.code, m_model.AccountCode());
  EXPECT_TRUE(Results(1).empty());  // the data manager answers

  m_manager.NotifyResponse(1, kFile, 0, nullptr, 0, CFileManager::kOpen);
  EXPECT_EQ(Results(1), std::vector<int>{0});
  // A successful open leaves the data manager filed under its number.
  EXPECT_EQ(m_manager.Find(kFile), m_made[0]);
}

TEST_F(FileManagerTest, ReadersShareAFileAndOnlyTheLastCloseReachesIt) {
  Open(1, 0);
  AcceptedAtServer();
  // The file is already accepted, so the second reader is answered at once and the data manager
  // sees no second FileOpen.
  ASSERT_EQ(Open(2, 0), 0);
  EXPECT_EQ(Results(2), std::vector<int>{0});
  EXPECT_EQ(m_made.size(), 1u);
  EXPECT_EQ(Made().GetOpenCount(), 2);

  unsigned char buffer[8];
  m_manager.Read(3, 1, kFile, 0, 8, buffer, m_snack.c_str(), "a");
  // The count goes from 2 to 1, so the file manager answers this close itself and the list of
  // calls does not grow.
  Close(4);
  EXPECT_EQ(Results(4), std::vector<int>{0});
  EXPECT_EQ(Made().calls, (Calls{"Start", "FileOpen 1 read", "Read 3"}));

  // Now the count reaches 0: the data manager gets the close, and no answer exists until its
  // result comes back.
  Close(5);
  EXPECT_EQ(Made().calls.back(), "FileClose 5 1");
  EXPECT_TRUE(Results(5).empty());
  m_manager.NotifyResponse(5, kFile, 0, nullptr, 0, CFileManager::kClose);
  EXPECT_EQ(Made().calls.back(), "DestroyDataSocketHandler");
  EXPECT_TRUE(Made().IsClosed());
  EXPECT_TRUE(Results(5).empty());  // answered once the last data socket is gone

  m_manager.OnClose(&Made(), 5);
  EXPECT_EQ(Results(5), std::vector<int>{0});
  EXPECT_EQ(m_manager.Find(kFile), nullptr);
  // The number is unknown again after OnClose, so one more close is refused.
  EXPECT_EQ(Close(6), EngineResult::kInvalidFile);
}

// Whether or not the file-open server has accepted the first open yet.
TEST_F(FileManagerTest, AFileOpenForWritingIsNotShared) {
  struct Case {
    int first, second;
  };
  // Every round opens a new number, 201 to 206, so a file left over from an earlier round cannot
  // affect the next.
  unsigned long long fileNo = 200;
  for (bool accepted : {true, false}) {
    // These are the pairs with at least one writer; two readers are left out because they may
    // share.
    for (const Case& c : {Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
      SCOPED_TRACE(std::to_string(c.first) + std::to_string(c.second) +
                   (accepted ? " accepted" : " on its way"));
      ++fileNo;
      Open(1, c.first, fileNo);
      if (accepted) AcceptedAtServer();
      EXPECT_EQ(Open(2, c.second, fileNo), EngineResult::kOpenConflict);
      // The refused open must not be counted. If it were, the single close below would lower the
      // count from 2 to 1 and never reach the data manager.
      EXPECT_EQ(m_made.back()->GetOpenCount(), 1);
      EXPECT_EQ(m_made.back()->GetFileInfo()->writeMode, c.first);
      EXPECT_EQ(m_made.back()->calls, (Calls{"Start", c.first ? "FileOpen 1 write" : "FileOpen 1 read"}));
      Close(3, fileNo);
      EXPECT_EQ(m_made.back()->calls.back(), "FileClose 3 1");
    }
  }
  // Two acceptance states times three pairs make six data managers, one per round: no refused open
  // made another.
  EXPECT_EQ(m_made.size(), 6u);
}

TEST_F(FileManagerTest, AReopenNeedsTheFileOpenServer) {
  Open(1, 0);  // not yet accepted at the server, whose link is down
  EXPECT_EQ(Open(2, 0), EngineResult::kLinkDown);
  // The link is tested before the count is raised, so the refused second open leaves it at 1.
  EXPECT_EQ(Made().GetOpenCount(), 1);
  EXPECT_EQ(Made().calls, (Calls{"Start", "FileOpen 1 read"}));
}

TEST_F(FileManagerTest, AFailedFirstOpenDropsTheDataManager) {
  Open(1, 0);
  // The only open fails, so the count falls from 1 to 0 and the data manager is stopped and
  // removed.
  m_manager.NotifyResponse(1, kFile, -912, nullptr, 0, CFileManager::kOpen);
  EXPECT_EQ(Results(1), std::vector<int>{-912});
  EXPECT_EQ(Made().calls.back(), "Stop");
  EXPECT_TRUE(Made().IsClosed());
  EXPECT_EQ(m_manager.Find(kFile), nullptr);

  // The number is free again: a later open makes a new data manager instead of reviving the
  // stopped one.
  Open(2, 0);
  EXPECT_EQ(m_made.size(), 2u);
}

TEST_F(FileManagerTest, AFailedReopenOnlyLowersTheOpenCount) {
  Open(1, 0);
  AcceptedAtServer();
  Open(2, 0);
  // The data manager is found by file number, not by call number, so 9 can stand for any open that
  // failed. The count drops from 2 to 1 and the file stays.
  m_manager.NotifyResponse(9, kFile, -912, nullptr, 0, CFileManager::kOpen);
  EXPECT_EQ(Results(9), std::vector<int>{-912});
  EXPECT_EQ(Made().GetOpenCount(), 1);
  EXPECT_EQ(m_manager.Find(kFile), m_made[0]);
  // One opener is left, so this close is the final one and is handed on.
  Close(3);
  EXPECT_EQ(Made().calls.back(), "FileClose 3 1");
}

// The file stays open as it is at the file-open server: the next close reaches the data manager
// again, and only a close that succeeds lets the file go.
TEST_F(FileManagerTest, AFailedFinalCloseKeepsTheFileForTheNextClose) {
  Open(1, 1);
  AcceptedAtServer();
  // Lowers the count to 0, which the failure below does not raise again.
  Close(2);
  m_manager.NotifyResponse(2, kFile, -913, nullptr, 0, CFileManager::kClose);
  EXPECT_EQ(Results(2), std::vector<int>{-913});
  EXPECT_EQ(m_manager.Find(kFile), m_made[0]);
  EXPECT_FALSE(Made().IsClosed());

  // The count is no longer positive, so the second close also goes to the data manager instead of
  // being answered here.
  Close(3);
  EXPECT_EQ(Made().calls.back(), "FileClose 3 1");
  m_manager.NotifyResponse(3, kFile, 0, nullptr, 0, CFileManager::kClose);
  EXPECT_EQ(Made().calls.back(), "DestroyDataSocketHandler");
  m_manager.OnClose(&Made(), 3);
  EXPECT_EQ(Results(3), std::vector<int>{0});

  // After OnClose the number is free, so even a writer opens it without a conflict and gets a
  // second data manager.
  ASSERT_EQ(Open(4, 1), 0);
  ASSERT_EQ(m_made.size(), 2u);
  EXPECT_EQ(Made(1).calls, (Calls{"Start", "FileOpen 4 write"}));
}

TEST_F(FileManagerTest, ResultsOfReadsWritesAndErrorsArePassedOn) {
  Open(1, 0);
  const unsigned char bytes[] = {1, 2, 3};
  m_manager.NotifyResponse(2, kFile, 0, bytes, 3, CFileManager::kRead);
  // A write's result has no bytes but still carries a size, which must not be lost on the way.
  m_manager.NotifyResponse(3, kFile, 0, nullptr, 5000, CFileManager::kWrite);
  m_manager.NotifyResponse(4, kFile, -903, nullptr, 0, CFileManager::kError);
  ASSERT_EQ(m_owner.Answers(2).size(), 1u);
  EXPECT_EQ(m_owner.Answers(2)[0].data, (std::vector<unsigned char>{1, 2, 3}));
  EXPECT_EQ(m_owner.Answers(3)[0].size, 5000u);
  EXPECT_EQ(Results(4), std::vector<int>{-903});
  // A failed result of a kind other than open must leave the open count alone.
  EXPECT_EQ(Made().GetOpenCount(), 1);
}

TEST_F(FileManagerTest, StopStopsEveryDataManager) {
  // One reader and one writer, under different numbers, so that Stop has more than one entry to
  // empty.
  Open(1, 0, 301);
  Open(2, 1, 302);
  m_manager.Stop();
  for (const auto& made : m_made) {
    EXPECT_EQ(made->calls.back(), "Stop");
    EXPECT_TRUE(made->IsClosed());
  }
  EXPECT_EQ(m_manager.Find(301), nullptr);
  EXPECT_EQ(m_manager.Find(302), nullptr);
}

}  // namespace
