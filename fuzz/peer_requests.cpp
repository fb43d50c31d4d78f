// Fuzz target: the peer listener's side of the block protocol. A peer that connected to the
// engine's listening port (or that the engine connected back to) sends block opens, block reads
// and answers to reverse connections; the listener's socket answers from the blocks the engine
// holds.
//
// The socket runs as in the engine, on the engine's I/O thread, over one end of a local socket
// pair into which the target writes the input (after its first byte: 0 a peer that connected, 1
// a reverse connection) before closing it. The run ends when the socket reports its close.
//
// The blocks come from one listener of the run, which serves a downloaded local file of three
// blocks and 100 bytes under the number the listener's sockets serve (0). Everything the socket
// sends back must be whole frames with a right check, and a read reply's data must fit its frame
// and a block.
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <vector>

#include "CGiftDataSocket.h"
#include "CGiftManager.h"
#include "CIoManager.h"
#include "CResourceManager.h"
#include "CUtility.h"
#include "FuzzCheck.h"
#include "ScratchHome.h"
#include "SocketPairPeer.h"

namespace {

constexpr unsigned int kSocketId = 4343;
constexpr unsigned int kReverseKey = 99;
constexpr unsigned long long kServedFileNo = 0;
constexpr unsigned int kServedBlocks = 4;
constexpr unsigned long long kServedSize = 3ull * kBlockSize + 100;
constexpr auto kPatience = std::chrono::seconds(20);  // a guard against a hang

class PeerSocket : public CGiftDataSocket {
 public:
  using CGiftDataSocket::CGiftDataSocket;
  void OnClose() override {
    CGiftDataSocket::OnClose();
    m_closed.set_value();
  }
  std::future<void> Closed() { return m_closed.get_future(); }

 private:
  std::promise<void> m_closed;
};

// The listener of the run, serving a local file (in the run's scratch home) as a downloaded
// file's blocks.
struct Listener {
  Listener() {
    const std::filesystem::path file = std::filesystem::path(std::getenv("HOME")) / "served";
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      for (unsigned long long i = 0; i < kServedSize; ++i) out.put(static_cast<char>(i * 13));
    }
    const std::u16string path = CUtility::a2w(file.string());
    CResourceManager* resources = CResourceManager::GetInstance();
    FUZZ_CHECK(resources->Open(kServedFileNo, CResourceManager::kTypeDownload, path.c_str()) != nullptr);
    for (unsigned int block = 0; block < kServedBlocks; ++block) {
      const unsigned long long left = kServedSize - block * static_cast<unsigned long long>(kBlockSize);
      resources->Save(kServedFileNo, CResourceManager::kTypeDownload, block,
                      static_cast<unsigned int>(std::min<unsigned long long>(left, kBlockSize)), nullptr);
    }
    link->manager = &manager;
  }
  // The listener is destroyed at the process's exit. Its pending accept ends, aborted, on the
  // engine's I/O thread and logs that; wait for it here, before the log itself is destroyed.
  ~Listener() {
    manager.Halt();
    std::promise<void> drained;
    boost::asio::post(CIoManager::GetInstance()->GetIoServiceEx()->get_io_service(),
                      [&drained] { drained.set_value(); });
    drained.get_future().wait_for(kPatience);
  }

  CGiftManager manager;
  std::shared_ptr<CGiftManagerLink> link = std::make_shared<CGiftManagerLink>();
};

Listener* TheListener() {
  static Listener listener;
  return &listener;
}

// Everything the socket sends until it closes its end. Read while the input is written, so that
// read replies never fill the pair's buffer and hold the socket's send queue.
std::vector<uint8_t> ReadUntilClosed(int fd) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> chunk(65536);
  for (;;) {
    const ssize_t got = recv(fd, chunk.data(), chunk.size(), 0);
    if (got <= 0) return bytes;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
}

void CheckSent(const std::vector<uint8_t>& sent) {
  std::size_t offset = 0;
  while (sent.size() - offset >= kPacketHeaderSize) {
    ST_DRD_PKT_HEAD head;
    std::memcpy(&head, sent.data() + offset, sizeof head);
    FUZZ_CHECK(head.version == kDrdVersion && head.check == head.ComputeCheck());
    // The last frame may have been cut by the close; every earlier one is whole.
    if (sent.size() - offset - kPacketHeaderSize < head.length) break;
    if (head.code == DRD_BLOCK_READ_RES) {
      ST_DRD_BLOCK_READ_RES reply;
      FUZZ_CHECK(kPacketHeaderSize + head.length >= sizeof reply);
      std::memcpy(&reply, sent.data() + offset, sizeof reply);
      FUZZ_CHECK(reply.data_length <= kBlockSize);
      FUZZ_CHECK(sizeof reply + reply.data_length == kPacketHeaderSize + head.length);
    }
    offset += kPacketHeaderSize + head.length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::ScratchHome home;
  TheListener();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned int mode = data[0] & 1 ? CDataSocket::kModeGiftReverse : CDataSocket::kModeGiftAccepted;
  auto socket = std::make_shared<PeerSocket>(TheListener()->link, kSocketId, mode, kReverseKey);
  std::future<void> closed = socket->Closed();

  const int peer = fuzz::ConnectToSocketPair(*socket);
  IO_SERVICE_EX* service = CIoManager::GetInstance()->GetIoServiceEx();
  boost::asio::post(service->get_io_service(), [socket] { socket->Handle_Connected({}); });
  std::future<std::vector<uint8_t>> sent = std::async(std::launch::async, ReadUntilClosed, peer);
  fuzz::SendStreamAndEnd(peer, data + 1, size - 1);

  FUZZ_CHECK(closed.wait_for(kPatience) == std::future_status::ready);
  FUZZ_CHECK(sent.wait_for(kPatience) == std::future_status::ready);
  socket->ResetParentPointer();
  CheckSent(sent.get());
  close(peer);
  service->release();
  return 0;
}
