// Fuzz target: the data-socket handler's response path: a file's reads and writes queued in the
// handler, handed by it to a data socket and answered from what the far end of that socket
// sends: the storage server or a peer (block protocol) or a data node (node protocol).
//
// The file's data manager routes the socket's events to the handler as the engine's data
// managers do (read, write and open replies, closes) and serves the queue again after each. The
// socket runs on the engine's I/O thread over one end of a local socket pair into which the
// target writes the input (after its first byte, see HandlerSession.h) before closing it. The run
// ends when the socket reports its close.
//
// Each call is answered at most once; a read with no more bytes than it asked for, the bytes
// being read through; a write or an error only for a call that was made (or for nobody).
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "CCDSDataSocket.h"
#include "CDataSockHandler.h"
#include "CIoManager.h"
#include "CPlxDataSocket.h"
#include "CResourceManager.h"
#include "FuzzCheck.h"
#include "HandlerSession.h"
#include "testsupport/IdleFileDataManager.h"
#include "ScratchHome.h"
#include "SocketPairPeer.h"

namespace {

using fuzz::block::kExpectedReverseId;
using fuzz::block::kFileSize;
using fuzz::block::kStorageFileNo;
using fuzz::block::Link;
using fuzz::handler::Calls;

constexpr auto kPatience = std::chrono::seconds(20);  // a guard against a hang
constexpr unsigned int kSocketId = 4242;              // the block replies' key in the seeds
// Blocks of these reads go to the downloaded-file source, which keeps no bytes, so no run is
// answered from a block an earlier run left in the cache.
constexpr int kClientType = CResourceManager::kTypeCacheFile + 1;

struct Call {
  unsigned int id;
  bool write;
  long long offset;
  unsigned int size;
};

std::vector<Call> CallsFor(Calls calls) {
  const Call acrossBlocks{1, false, 100, 70000};
  const Call fileEnd{2, false, static_cast<long long>(kFileSize) - 1000, 4000};
  const Call write{3, true, 2 * 65536, 1000};
  switch (calls) {
    case Calls::kReadAcrossBlocks:
      return {acrossBlocks};
    case Calls::kReadFileEnd:
      return {fileEnd};
    case Calls::kWrite:
      return {write};
    case Calls::kReadAndWrite:
      return {acrossBlocks, write};
  }
  return {};
}

// Routes the socket's events to the handler and checks what the handler reports.
class RoutingManager : public IdleFileDataManager {
 public:
  RoutingManager(bool nodeTransfer, bool writeMode)
      : IdleFileDataManager(nullptr), m_nodeTransfer(nodeTransfer), m_writeMode(writeMode) {
    GetFileInfo()->storageFileNo = kStorageFileNo;
    GetFileInfo()->userFileNo = 1234;
    GetFileInfo()->SetFileSize(kFileSize);
    GetFileInfo()->storageType = CFileInfo::kStorageTypeServed;
    GetFileInfo()->writeMode = writeMode ? 1 : 0;
    GetFileInfo()->SetRequestTexts("snack", "auth");
    GetFileInfo()->SetJuice("juice", 5);
  }

  CDataSockHandler& Handler() { return m_handler; }
  std::future<void> Closed() { return m_closed.get_future(); }

  void Expect(const Call& call) {
    std::lock_guard lock(m_mutex);
    m_calls[call.id] = call;
  }

  void Serve() {
    if (m_nodeTransfer)
      m_handler.ProcessDataBlock();
    else
      m_handler.ProcessDataBlock(m_writeMode);
  }

  void OnRecive(unsigned int id, int event) override {
    FUZZ_CHECK(id == kSocketId);
    switch (event) {
      case kEventReadReply:
        m_handler.ReadResponse(id);
        Serve();
        break;
      case kEventWriteReply:
        m_handler.WriteResponse(id);
        Serve();
        break;
      case kEventBlockOpenDone:
        m_handler.OpenResponse(id);
        Serve();
        break;
      case kEventSocketClosed:
        m_handler.CloseEventSocket(id);
        m_closed.set_value();
        break;
      case kEventBitmap:
        break;
      default:
        FUZZ_CHECK(!"an event a data socket never raises");
    }
  }

  void NotifyReadComplete(unsigned int callId, const unsigned char* data, unsigned int size) override {
    const Call call = Answer(callId);
    FUZZ_CHECK(!call.write);
    FUZZ_CHECK(size <= call.size);
    // Reading the bytes through lets AddressSanitizer check that they all lie in memory.
    volatile unsigned char sum = std::accumulate(data, data + size, static_cast<unsigned char>(0));
    (void)sum;
  }
  void NotifyWriteComplete(unsigned int callId) override { FUZZ_CHECK(Answer(callId).write); }
  // Call 0 is the handler's own reopening of the file, which answers nobody.
  void NotifyErrorMsg(unsigned int callId, int) override {
    if (callId != 0) Answer(callId);
  }

  bool IsDataSocketEmpty() override { return m_handler.GetDataSocketCnt() == 0; }

 private:
  // The call, taken off the calls awaiting an answer; a second answer fails the check.
  Call Answer(unsigned int callId) {
    std::lock_guard lock(m_mutex);
    const auto found = m_calls.find(callId);
    FUZZ_CHECK(found != m_calls.end());
    const Call call = found->second;
    m_calls.erase(found);
    return call;
  }

  const bool m_nodeTransfer;
  const bool m_writeMode;
  CDataSockHandler m_handler{this};
  std::mutex m_mutex;
  std::map<unsigned int, Call> m_calls;
  std::promise<void> m_closed;
};

unsigned int ModeOf(Link link) {
  switch (link) {
    case Link::kPeer:
      return CDataSocket::kModePeer;
    case Link::kAcceptedPeer:
      return CDataSocket::kModeAccepted;
    default:
      return CDataSocket::kModeStorage;
  }
}

std::shared_ptr<CDataSocket> MakeSocket(Link link, const std::shared_ptr<RoutingManager>& manager) {
  if (link == Link::kDataNode)
    return std::make_shared<CCDSDataSocket>(manager, manager->GetFileInfo(), kSocketId);
  auto reverseIds = std::make_shared<CReverseIdList>();
  reverseIds->Add(kExpectedReverseId);
  return std::make_shared<CPlxDataSocket>(manager, reverseIds, kSocketId, ModeOf(link),
                                          manager->GetFileInfo());
}

// A handler's timer ends only at its next look at the clock, once a second: the managers of
// finished runs are released in batches, side by side, so that a run does not wait for it.
class Graveyard {
 public:
  static constexpr std::size_t kBatch = 32;

  void Bury(std::shared_ptr<RoutingManager> manager) {
    m_dead.push_back(std::move(manager));
    if (m_dead.size() < kBatch) return;
    std::vector<std::thread> releases;
    for (std::shared_ptr<RoutingManager>& dead : m_dead)
      releases.emplace_back([dead = std::move(dead)]() mutable { dead.reset(); });
    for (std::thread& release : releases) release.join();
    m_dead.clear();
  }

 private:
  std::vector<std::shared_ptr<RoutingManager>> m_dead;
};

}  // namespace

// The block cache keeps its index under the engine's data folder: a folder of the run's own
// keeps the user's away from the target.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::ScratchHome home;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Link link = fuzz::handler::LinkOf(data[0]);
  const std::vector<Call> calls = CallsFor(fuzz::handler::CallsOf(data[0]));
  const bool writeMode = calls.back().write;

  auto manager = std::make_shared<RoutingManager>(link == Link::kDataNode, writeMode);
  std::future<void> closed = manager->Closed();
  const std::shared_ptr<CDataSocket> socket = MakeSocket(link, manager);
  manager->Handler().AttachSocket(socket);

  std::vector<std::vector<unsigned char>> buffers;
  for (const Call& call : calls) {
    manager->Expect(call);
    buffers.emplace_back(call.size);
    if (call.write)
      manager->Handler().PushWriteBlockList(call.id, kClientType, call.offset, call.size,
                                            buffers.back().data(), "snack", "auth", "juice");
    else
      manager->Handler().PushReadBlockList(call.id, kClientType, call.offset, call.size,
                                           buffers.back().data(), "snack", "auth");
  }

  const int peer = fuzz::ConnectToSocketPair(*socket);
  IO_SERVICE_EX* service = CIoManager::GetInstance()->GetIoServiceEx();
  boost::asio::post(service->get_io_service(), [socket, manager] {
    socket->Handle_Connected({});
    manager->Serve();
  });
  fuzz::SendStreamAndEnd(peer, data + 1, size - 1);

  FUZZ_CHECK(closed.wait_for(kPatience) == std::future_status::ready);
  socket->ResetParentPointer();
  close(peer);
  service->release();
  static Graveyard* const graveyard = new Graveyard;  // the last batch goes with the process
  graveyard->Bury(std::move(manager));
  return 0;
}
