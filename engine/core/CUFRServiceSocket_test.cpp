// The file-open server client against the fake file-open server: what an open reply puts into
// the file's record, which results reach the data manager, and the close of an upload.
#include "CUFRServiceSocket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "EngineResult.h"
#include "testsupport/FileServiceTestFixture.h"

namespace {

using fakecloud::ServerFault;
using fakecloud::UfrServer;
using file_test::FileServiceTest;
using file_test::RecordedEvent;
using Kind = ServerFault::Kind;

using FileOpenClientTest = FileServiceTest;

TEST_F(FileOpenClientTest, AnOpenReplyNamesTheStorageServerAndTheStorageFile) {
  const fakecloud::Entry seeded = Model().SeedFile(Model().RootFolder(), u"seed.bin", "contents");
  auto manager = Manager(seeded.fileNo, false);
  ASSERT_EQ(OpenAtServer(manager), 0);

  // The record is read after the open has been answered, so the receive thread has finished
  // filling it.
  const CFileInfo& info = *manager->GetFileInfo();
  EXPECT_EQ(info.fileOpen, 1);
  EXPECT_EQ(info.openRequest, 0);
  EXPECT_EQ(info.serverIP, u"127.0.0.1");
  EXPECT_EQ(info.serverPort, m_cloud.Storage().Port());
  EXPECT_EQ(info.storageFileNo, seeded.storageFileNo);
  UFR_PKT_JUICE juice;
  // The stored juice must still decode by itself, since the record keeps its text as well as the
  // number taken from it.
  ASSERT_EQ(CUtility::DecJuiceData(info.juice, juice), 0);
  const unsigned long long juiceStorageFileNo = juice.storageFileNumber;  // a packed field
  EXPECT_EQ(juiceStorageFileNo, seeded.storageFileNo);

  // The request as the server saw it: the file, the mode and the size the record holds.
  const fakecloud::LoggedFrame request = m_cloud.Ufr().Requests().back();
  EXPECT_EQ(request.header.code, UFR_OPEN);
  // Pins the size of the open request's body, header excluded; a change in the packet layout shows
  // up here.
  EXPECT_EQ(request.header.length, 220u);
  EXPECT_EQ(request.result, 0);
}

// An upload writes to a new stored file. Opening the file for writing again before the upload
// was closed goes on with the same one, so the blocks already written stay.
TEST_F(FileOpenClientTest, EveryUploadGetsANewStorageFile) {
  const uint64_t fileNo = NewFile(u"upload.bin");
  const uint64_t inserted = Model().Find(fileNo)->storageFileNo;
  // Three data managers for one file: two share an upload, and the third opens only after that
  // upload is closed.
  auto first = Manager(fileNo, true, 10);
  auto reopened = Manager(fileNo, true, 10);
  auto next = Manager(fileNo, true, 10);
  ASSERT_EQ(OpenAtServer(first), 0);
  ASSERT_EQ(OpenAtServer(reopened), 0);
  const uint64_t firstNo = first->GetFileInfo()->storageFileNo;
  // Even the first open for writing replaces the storage number the file was inserted with.
  EXPECT_NE(firstNo, inserted);
  EXPECT_EQ(reopened->GetFileInfo()->storageFileNo, firstNo);

  // Closing through one of the two is enough to end the shared upload, although the other never
  // sends a close.
  ASSERT_EQ(CloseAtServer(reopened), 0);
  ASSERT_EQ(OpenAtServer(next), 0);
  const uint64_t nextNo = next->GetFileInfo()->storageFileNo;
  EXPECT_NE(nextNo, firstNo);
  EXPECT_EQ(Model().Find(fileNo)->storageFileNo, nextNo);
  // The earlier close had completed the file, so 0 shows that the new open marks it unfinished
  // again.
  EXPECT_EQ(Model().Find(fileNo)->uploadComplete, 0u);
}

TEST_F(FileOpenClientTest, OpenRefusalsReachTheDataManagerAndLeaveTheFileClosed) {
  struct Case {
    const char* name;
    std::optional<ServerFault> fault;
    bool unknownFile;
    int signWithCode;  // 0: the account's own
    int expected;
  };
  // The last row expects result 0: the server accepts but names no storage server, and the file
  // must still count as closed.
  const Case cases[] = {
      {"refused by the server", ServerFault{Kind::Result, -925}, false, 0, -925},
      {"unknown file", std::nullopt, true, 0, fakecloud::result::kNotFound},
      {"signature over another code", std::nullopt, false, 13579, -924},
      {"no storage server named", ServerFault{Kind::NoServer}, false, 0, 0},
  };
  for (const Case& c : cases) {
    // The number 999999 stands for a file the model does not hold. The other rows use their name
    // as file name, widened character by character, which works because the names are plain ASCII.
    const uint64_t fileNo =
        c.unknownFile ? 999999 : NewFile(std::u16string(c.name, c.name + std::strlen(c.name)));
    // The fault applies to the next open, so it is queued before the request is made.
    if (c.fault) m_cloud.Ufr().FailNext(UFR_OPEN, *c.fault);
    auto manager = Manager(fileNo, false);
    // Changing the code alters the signed text but not the packet's other fields, so the refusal
    // can come only from the signature.
    if (c.signWithCode) manager->GetFileInfo()->snackInfo.code = c.signWithCode;
    EXPECT_EQ(OpenAtServer(manager), c.expected) << c.name;
    const CFileInfo& info = *manager->GetFileInfo();
    EXPECT_EQ(info.fileOpen, 0) << c.name;
    EXPECT_EQ(info.openRequest, 0) << c.name;
    EXPECT_TRUE(info.serverIP.empty()) << c.name;
  }
}

TEST_F(FileOpenClientTest, ASecondOpenOfAnOpenFileIsRefusedWithoutTraffic) {
  auto manager = Manager(NewFile(u"twice.bin"), false);
  // Both marks are set by hand because RequestOpen refuses only when it finds them together.
  manager->GetFileInfo()->openRequest = 1;
  manager->GetFileInfo()->fileOpen = 1;
  EXPECT_FALSE(m_ufr->RequestOpen(File(manager), *manager->GetFileInfo()));
  // A count of zero shows that the refusal happened before anything was sent.
  EXPECT_EQ(m_cloud.Ufr().CountOf(UFR_OPEN), 0u);
}

TEST_F(FileOpenClientTest, TheCloseOfAnUploadSetsSizeAndFlag) {
  const uint64_t fileNo = NewFile(u"closed.bin");
  auto manager = Manager(fileNo, true, 5000);
  ASSERT_EQ(OpenAtServer(manager), 0);
  // Differs from the 5000 announced at the open, so the size found below must come from the close
  // request.
  manager->GetFileInfo()->lastWriteOffset = 4321;
  ASSERT_EQ(CloseAtServer(manager), 0);

  EXPECT_EQ(Model().Find(fileNo)->size, 4321u);
  EXPECT_EQ(Model().Find(fileNo)->uploadComplete, 1u);
  EXPECT_EQ(m_owner.Flags()[fileNo], 1u);
  // Both entries are gone: ReceiveOpen deletes the open's and the data manager deletes the
  // close's.
  EXPECT_EQ(m_ufr->GetPendingList().GetSize(), 0u);
}

// Only an upload's close finishes a file: closing one opened for reading leaves its size.
TEST_F(FileOpenClientTest, TheCloseOfAReadLeavesTheFileAsItIs) {
  const fakecloud::Entry entry = Model().SeedFile(Model().RootFolder(), u"read.bin", std::string(300, 'r'));
  auto manager = Manager(entry.fileNo, false);
  ASSERT_EQ(OpenAtServer(manager), 0);
  // The close request carries lastWriteOffset for a read too, so the unchanged 300 bytes show that
  // it was not applied.
  ASSERT_EQ(CloseAtServer(manager), 0);
  EXPECT_EQ(Model().Find(entry.fileNo)->size, 300u);
  EXPECT_EQ(Model().UsedBytes(), 300u);
}

TEST_F(FileOpenClientTest, ARefusedCloseReachesTheDataManagerAndSetsNoFlag) {
  const uint64_t fileNo = NewFile(u"refused.bin");
  auto manager = Manager(fileNo, true, 5000);
  ASSERT_EQ(OpenAtServer(manager), 0);
  // Queued after the successful open, so that only the close is refused.
  m_cloud.Ufr().FailNext(UFR_CLOSE, {Kind::Result, -913});
  EXPECT_EQ(CloseAtServer(manager), -913);
  // The flag is set for result 0 alone, so the owner must have recorded nothing.
  EXPECT_TRUE(m_owner.Flags().empty());
  EXPECT_EQ(Model().Find(fileNo)->uploadComplete, 0u);
}

TEST_F(FileOpenClientTest, ARequestThatCouldNotBeSentFailsWithMinus910) {
  // Both kinds take the same path and differ only in the event they raise.
  for (uint16_t code : {UFR_OPEN, UFR_CLOSE}) {
    auto manager = Manager(NewFile(code == UFR_OPEN ? u"t-open" : u"t-close"), true);
    UFR_PKT_CLOSE_REQ request{};  // only the header is read back
    request.head.Set(kUfrVersion, code, File(manager), BodyLength<UFR_PKT_CLOSE_REQ>());
    // Called directly instead of waiting for a real time-out; the key in the header leads to the
    // entry that File has just put into the pending list.
    m_ufr->OnSendTimeout(reinterpret_cast<unsigned char*>(&request));
    const int event =
        code == UFR_OPEN ? CFileDataManager::kEventFileOpenReply : CFileDataManager::kEventFileCloseReply;
    EXPECT_EQ(manager->Take(event).error, EngineResult::kLinkDown) << code;
  }
}

// An open and a close the server leaves unanswered until it drops the link are answered -910 as
// soon as the loss is noticed; requests not yet sent are left to their own paths.
TEST_F(FileOpenClientTest, RequestsSentOnALostLinkAreAnsweredMinus910) {
  auto opening = Manager(NewFile(u"open-lost.bin"), false);
  auto closing = Manager(NewFile(u"close-lost.bin"), true);
  ASSERT_EQ(OpenAtServer(closing), 0);
  // A second entry of the same data manager, filed but never marked by a request; it must survive
  // the loss of the link.
  const unsigned int unsent = File(opening);
  // The silent open keeps its entry pending until the close makes the server drop the link, so one
  // loss has to answer two requests. The open must therefore be sent first.
  m_cloud.Ufr().FailNext(UFR_OPEN, {Kind::Silence});
  m_cloud.Ufr().FailNext(UFR_CLOSE, {Kind::Drop});
  ASSERT_TRUE(m_ufr->RequestOpen(File(opening), *opening->GetFileInfo()));
  // The close is sent from a stopped data manager, the state in which ReceiveClose would accept a
  // reply.
  closing->MarkStopped();
  ASSERT_TRUE(m_ufr->RequestClose(File(closing), *closing->GetFileInfo()));

  const RecordedEvent opened = opening->Take(CFileDataManager::kEventFileOpenReply);
  EXPECT_EQ(opened.event, CFileDataManager::kEventFileOpenReply);
  EXPECT_EQ(opened.error, EngineResult::kLinkDown);
  EXPECT_EQ(opening->GetFileInfo()->openRequest, 0);
  const RecordedEvent closed = closing->Take(CFileDataManager::kEventFileCloseReply);
  EXPECT_EQ(closed.event, CFileDataManager::kEventFileCloseReply);
  EXPECT_EQ(closed.error, EngineResult::kLinkDown);
  CALLBACK_DATA* entry = nullptr;
  ASSERT_EQ(m_ufr->GetPendingList().Select(unsent, entry), 0);
  // Still in the list with no error, so the clean-up passed over it.
  EXPECT_EQ(entry->error, 0);
}

TEST_F(FileOpenClientTest, RepliesThatDoNotMatchAreDropped) {
  auto opening = Manager(NewFile(u"stray.bin"), false);
  auto closing = Manager(NewFile(u"closing.bin"), true);
  closing->MarkStopped();
  // The entries are filed with their request code already set, so no request has to be sent before
  // a reply can be matched.
  const unsigned int openKey = File(opening, UFR_OPEN);
  const unsigned int closeKey = File(closing, UFR_CLOSE);
  struct Case {
    const char* name;
    uint16_t code;
    unsigned int key;
    bool spoilCheck;
  };
  // Each row breaks one condition: the check value, the key, or the match between reply and
  // request in either direction.
  const Case cases[] = {
      {"bad check", UFR_OPEN_RES, openKey, true},
      {"key not pending", UFR_OPEN_RES, closeKey + 1, false},
      {"a close reply to an open", UFR_CLOSE_RES, openKey, false},
      {"an open reply to a close", UFR_OPEN_RES, closeKey, false},
  };
  for (const Case& c : cases) {
    UFR_PKT_OPEN_RES reply{};
    // Each row uses the open reply's size and a matching length, even the close reply, so no frame
    // is dropped for its length.
    reply.head.Set(kUfrVersion, c.code, c.key, BodyLength<UFR_PKT_OPEN_RES>());
    // Flipping one bit makes sure the check value differs from the computed one.
    if (c.spoilCheck) reply.head.check ^= 1;
    // Handled on the test's own thread, so the counts can be read right after the call without
    // waiting.
    m_ufr->OnReceive(reinterpret_cast<unsigned char*>(&reply), sizeof reply);
    for (const auto& manager : {opening, closing}) {
      EXPECT_EQ(manager->Count(CFileDataManager::kEventFileOpenReply), 0) << c.name;
      EXPECT_EQ(manager->Count(CFileDataManager::kEventFileCloseReply), 0) << c.name;
    }
    EXPECT_EQ(closing->GetFileInfo()->fileOpen, 0) << c.name;
  }
  CALLBACK_DATA* entry = nullptr;
  // A dropped reply must not use up the entry, since the right reply may still come.
  EXPECT_EQ(m_ufr->GetPendingList().Select(openKey, entry), 0);
  EXPECT_EQ(m_ufr->GetPendingList().Select(closeKey, entry), 0);
}

TEST_F(FileOpenClientTest, ARefusedHelloKeepsTheLinkClosed) {
  // Queued before the new socket connects, because the hello goes out as soon as the connection is
  // up.
  m_cloud.Ufr().FailNext(UFR_HELLO, {Kind::Result, -1});
  // A separate socket is used so that its first hello meets the fault; the fixture's own link is
  // left alone.
  CUFRServiceSocket socket;
  ASSERT_TRUE(socket.Create(&m_owner, "127.0.0.1", m_cloud.Ufr().Port(), kUfrRecvBufferSize));
  // The answer arrives on the socket's receive thread, so the state has to be polled.
  ASSERT_TRUE(
      kc::testing::WaitUntil([&] { return socket.GetLinkState() == CUFRServiceSocket::kHelloRefused; }));
  auto manager = Manager(NewFile(u"unlinked.bin"), false);
  // Key 1 was never filed, which does not matter here: IsLinked turns both calls away before the
  // key is used.
  EXPECT_FALSE(socket.RequestOpen(1, *manager->GetFileInfo()));
  EXPECT_FALSE(socket.RequestClose(1, *manager->GetFileInfo()));
}

}  // namespace
