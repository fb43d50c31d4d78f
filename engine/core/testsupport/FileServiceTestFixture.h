// A fixture for the tests that reach the fake file-open and storage servers: the fake service
// with a seeded account under a temporary home (where the block cache goes), the file-open
// connection linked to it, and helpers that open and close files at the server and connect
// data sockets as a per-file data manager does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CIoManager.h"
#include "CPlxDataSocket.h"
#include "CResourceManager.h"
#include "CUFRServiceSocket.h"
#include "FakeCloud.h"
#include "TestEnvironment.h"
#include "testsupport/FileLayerTestSupport.h"
#include "testsupport/LoopbackListener.h"

namespace file_test {

// size bytes that differ at every position and in every block.
inline std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 65536 * 13 + i / 251);
  return bytes;
}

class FileServiceTest : public ::testing::Test {
 protected:
  static constexpr int kNoEvent = 1;  // what OpenAtServer and CloseAtServer give when nothing came

  FileServiceTest() {
    EXPECT_TRUE(m_cloud.Start());
    CUFRServiceSocket::ResetInstance();
    m_ufr = CUFRServiceSocket::Instance();
    EXPECT_TRUE(m_ufr->Create(&m_owner, "127.0.0.1", m_cloud.Ufr().Port(), kUfrRecvBufferSize));
    EXPECT_TRUE(kc::testing::WaitUntil([this] { return m_ufr->IsLinked(); }));
  }
  ~FileServiceTest() override {
    CUFRServiceSocket::ResetInstance();
    CIoManager::StopService();
    CIoManager::ResetManager();
    CResourceManager::ResetManager();
  }

  fakecloud::AccountModel& Model() { return m_cloud.Model(); }
  uint64_t NewFile(const std::u16string& name) {
    return Model().Insert(Model().RootFolder(), name, fakecloud::kFile).entry.fileNo;
  }

  // A data manager whose record is filled as the file manager fills it at open.
  std::shared_ptr<RecordingDataManager> Manager(uint64_t fileNo, bool writeMode, uint64_t size = 0) {
    auto manager = std::make_shared<RecordingDataManager>();
    CFileInfo& info = *manager->GetFileInfo();
    info.userFileNo = fileNo;
    info.storageType = CFileInfo::kStorageTypeServed;
    info.SetFileSize(size);
    info.writeMode = writeMode;
    info.requestedMode = writeMode;
    EXPECT_EQ(CUtility::DecSnackData(m_snack.c_str(), info.snackInfo), 0);
    info.SetRequestTexts(m_snack.c_str(), "auth");
    return manager;
  }

  // Files a pending entry for the manager, as a per-file data manager does, under a new key;
  // waitsFor is the request the file-open client marks it with when it sends one.
  unsigned int File(const std::shared_ptr<RecordingDataManager>& manager, uint16_t waitsFor = 0) {
    CPendingList& pending = m_ufr->GetPendingList();
    const unsigned int key = pending.GetKey();
    auto entry = std::make_unique<CALLBACK_DATA>();
    entry->callId = key;
    entry->owner = manager;
    entry->userFileNo = manager->GetFileInfo()->userFileNo;
    entry->requestCode = waitsFor;
    pending.Insert(key, std::move(entry));
    return key;
  }

  // The error the open reply put into the entry.
  int OpenAtServer(const std::shared_ptr<RecordingDataManager>& manager) {
    if (!m_ufr->RequestOpen(File(manager), *manager->GetFileInfo())) return kNoEvent;
    RecordedEvent event = manager->Take(CFileDataManager::kEventFileOpenReply);
    return event.event ? event.error : kNoEvent;
  }
  int CloseAtServer(const std::shared_ptr<RecordingDataManager>& manager) {
    manager->MarkStopped();
    if (!m_ufr->RequestClose(File(manager), *manager->GetFileInfo())) return kNoEvent;
    RecordedEvent event = manager->Take(CFileDataManager::kEventFileCloseReply);
    return event.event ? event.error : kNoEvent;
  }

  // A storage-server socket connecting to the server the open reply named.
  std::shared_ptr<CPlxDataSocket> Connect(const std::shared_ptr<RecordingDataManager>& manager) {
    const CFileInfo& info = *manager->GetFileInfo();
    auto socket =
        std::make_shared<CPlxDataSocket>(manager, std::make_shared<CReverseIdList>(), CUtility::GetSocketID(),
                                         CDataSocket::kModeStorage, manager->GetFileInfo());
    socket->ConnectTo(CUtility::w2a(info.serverIP), info.serverPort, 5000, 5);
    return socket;
  }
  // Opens the file at both servers; the socket is ready for block requests.
  std::shared_ptr<CPlxDataSocket> OpenForTransfer(const std::shared_ptr<RecordingDataManager>& manager) {
    EXPECT_EQ(OpenAtServer(manager), 0);
    std::shared_ptr<CPlxDataSocket> socket = Connect(manager);
    EXPECT_EQ(manager->Take(CFileDataManager::kEventBlockOpenDone).event,
              CFileDataManager::kEventBlockOpenDone);
    EXPECT_TRUE(socket->InitComplete());
    return socket;
  }

  kc::testing::TempHome m_home;
  fakecloud::FakeCloud m_cloud;
  const std::string m_snack = m_cloud.Model().IssueSnack();
  RecordingOwner m_owner;
  CUFRServiceSocket* m_ufr = nullptr;
};

}  // namespace file_test
