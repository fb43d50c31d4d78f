// Fuzz target: the file-open client's handling of the file-open server's byte stream, through the
// connection's framing: the hello reply, open replies (result, juice token, storage server) and
// close replies, each handed to the data manager of the file whose request waits for it.
//
// Each run makes a fresh client (no connection, no threads) with the requests of
// FileOpenSession.h waiting in its pending list, each filed by a data manager that records the
// events it gets. A wire key from 1 to kWaitingCount stands for the n-th waiting request, and a
// frame whose check was right stays right; other keys pass unchanged.
//
// A data manager must only hear of its own request, once, with the event of its kind; a file the
// server opened must hold a terminated juice and a server address that fits an IPv4 text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "CUFRServiceSocket.h"
#include "FileOpenSession.h"
#include "FuzzCheck.h"
#include "testsupport/IdleFileDataManager.h"

namespace {

using namespace fuzz::fileopen;

// Takes its pending entry as the engine's data managers do, and records the event.
class RecordingManager : public IdleFileDataManager {
 public:
  RecordingManager(CUFRServiceSocket& client, unsigned int key, int expectedEvent, bool stopped)
      : IdleFileDataManager(nullptr), m_client(client), m_key(key), m_expectedEvent(expectedEvent) {
    if (stopped) SetStopped();
  }

  void OnRecive(unsigned int id, int event) override {
    FUZZ_CHECK(id == m_key);
    FUZZ_CHECK(event == m_expectedEvent);
    FUZZ_CHECK(!m_heard);
    m_heard = true;
    std::unique_ptr<CALLBACK_DATA> entry = m_client.GetPendingList().Take(id);
    FUZZ_CHECK(entry != nullptr);
    const CFileInfo& info = *GetFileInfo();
    FUZZ_CHECK(strnlen(info.juice, sizeof info.juice) < sizeof info.juice);
    if (info.fileOpen) FUZZ_CHECK(info.serverIP.size() <= sizeof(UFR_PKT_OPEN_RES::server_ip));
  }

 private:
  CUFRServiceSocket& m_client;
  const unsigned int m_key;
  const int m_expectedEvent;
  bool m_heard = false;
};

// Files the request of one kind and returns its data manager (none for a dropped file).
std::shared_ptr<RecordingManager> File(CUFRServiceSocket& client, Waiting waiting, unsigned int key) {
  const bool open =
      waiting == Waiting::kOpen || waiting == Waiting::kOpenOfClosed || waiting == Waiting::kOpenOfDropped;
  const int event = open ? CFileDataManager::kEventFileOpenReply : CFileDataManager::kEventFileCloseReply;
  auto manager = std::make_shared<RecordingManager>(client, key, event, waiting == Waiting::kClose);
  if (waiting == Waiting::kOpenOfClosed) manager->SetClosed();
  auto entry = std::make_unique<CALLBACK_DATA>();
  entry->callId = key;
  entry->userFileNo = 100 + key;
  entry->owner = manager;
  entry->requestCode = open ? UFR_OPEN : UFR_CLOSE;
  client.GetPendingList().Insert(key, std::move(entry));
  if (waiting == Waiting::kOpenOfDropped) return nullptr;
  return manager;
}

void MapKey(unsigned char* frame, uint32_t firstKey) {
  UFR_PKT_HEAD head;
  std::memcpy(&head, frame, sizeof head);
  if (head.key == 0 || head.key > kWaitingCount) return;
  const bool consistent = head.check == head.ComputeCheck();
  head.key = firstKey + head.key - 1;
  if (consistent) head.check = head.ComputeCheck();
  std::memcpy(frame, &head, sizeof head);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CUFRServiceSocket client;
  client.SetRecvBufSize(kUfrRecvBufferSize);
  const uint32_t firstKey = client.GetPendingList().GetKey();
  std::vector<std::shared_ptr<RecordingManager>> files;
  for (uint32_t i = 0; i < kWaitingCount; ++i) files.push_back(File(client, kWaiting[i], firstKey + i));

  std::vector<unsigned char> stream(data, data + size);
  for (std::size_t offset = 0; stream.size() - offset >= kPacketHeaderSize;) {
    const unsigned int frame = client.GetProtocolSize(stream.data() + offset);
    if (frame == 0 || frame > stream.size() - offset) break;
    MapKey(stream.data() + offset, firstKey);
    offset += frame;
  }
  client.DeliverFrames(stream.data(), static_cast<unsigned int>(stream.size()));
  return 0;
}
