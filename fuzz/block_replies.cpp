// Fuzz target: a data socket of an open file reading from its far end: the storage server, a
// peer or a peer that connected back (block protocol: block open, read and write replies,
// bitmaps, reverse-connection requests), or a data node (node protocol: open answers, ready and
// error records, block data), with a block read or write sent on it.
//
// The socket runs as in the engine, on the engine's I/O thread, over one end of a local socket
// pair into which the target writes the input (after its first byte, see BlockSession.h) before
// closing it. The request is sent as the data-socket handler sends it, once the socket is
// connected. The run ends when the socket reports its close.
//
// The file's data manager records the events: they must come from this socket, none after its
// close, and a read the socket reports as done must lie inside the caller's buffer. After a bitmap
// the target asks about every block, as the data-socket handler does.
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "BlockSession.h"
#include "CCDSDataSocket.h"
#include "CIoManager.h"
#include "CPlxDataSocket.h"
#include "CResourceManager.h"
#include "FuzzCheck.h"
#include "testsupport/IdleFileDataManager.h"
#include "ScratchHome.h"
#include "SocketPairPeer.h"

namespace {

using namespace fuzz::block;

constexpr unsigned int kSocketId = 4242;
constexpr auto kPatience = std::chrono::seconds(20);  // a guard against a hang

// A data socket that tells the target when it has closed.
template <typename Socket>
class Watched : public Socket {
 public:
  using Socket::Socket;
  void OnClose() override {
    Socket::OnClose();
    m_closed.set_value();
  }
  std::future<void> Closed() { return m_closed.get_future(); }

 private:
  std::promise<void> m_closed;
};

class RecordingManager : public IdleFileDataManager {
 public:
  RecordingManager() : IdleFileDataManager(nullptr) {}

  void Watch(const std::shared_ptr<CDataSocket>& socket, const REQUEST_BLOCK* request) {
    m_socket = socket;
    m_request = request;
    m_requestedSize = request ? request->size : 0;
  }

  void OnRecive(unsigned int id, int event) override {
    FUZZ_CHECK(id == kSocketId);
    FUZZ_CHECK(!m_closed);
    const std::shared_ptr<CDataSocket> socket = m_socket.lock();
    FUZZ_CHECK(socket != nullptr);
    switch (event) {
      case kEventSocketClosed:
        m_closed = true;
        break;
      case kEventBitmap:
        for (long long offset = -1; offset < static_cast<long long>(2 * kFileSize); offset += 16384)
          socket->IsBlockExist(offset);
        break;
      case kEventReadReply:
        FUZZ_CHECK(m_request && m_request->messageType == REQUEST_BLOCK::kMessageRead);
        if (socket->GetError() == 0) FUZZ_CHECK(m_request->size <= m_requestedSize);
        break;
      case kEventWriteReply:
        FUZZ_CHECK(m_request && m_request->messageType == REQUEST_BLOCK::kMessageWrite);
        break;
      case kEventBlockOpenDone:
        FUZZ_CHECK(socket->InitComplete());
        break;
      default:
        FUZZ_CHECK(!"an event a data socket never raises");
    }
  }

 private:
  std::weak_ptr<CDataSocket> m_socket;
  const REQUEST_BLOCK* m_request = nullptr;
  unsigned int m_requestedSize = 0;
  bool m_closed = false;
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

// The socket of the link, and the future its close fulfils.
std::shared_ptr<CDataSocket> MakeSocket(Link link, const std::shared_ptr<RecordingManager>& manager,
                                        const std::shared_ptr<CFileInfo>& fileInfo,
                                        std::future<void>& closed) {
  if (link == Link::kDataNode) {
    auto socket = std::make_shared<Watched<CCDSDataSocket>>(manager, fileInfo, kSocketId);
    closed = socket->Closed();
    return socket;
  }
  auto reverseIds = std::make_shared<CReverseIdList>();
  reverseIds->Add(kExpectedReverseId);
  auto socket =
      std::make_shared<Watched<CPlxDataSocket>>(manager, reverseIds, kSocketId, ModeOf(link), fileInfo);
  closed = socket->Closed();
  return socket;
}

// The piece to send, as the data-socket handler cuts a read or holds a write. Its blocks go to the
// downloaded-file source, which keeps no bytes.
void Prepare(InFlight inFlight, REQUEST_BLOCK& request, std::vector<unsigned char>& buffer) {
  request.callId = 9;
  request.clientType = CResourceManager::kTypeCacheFile + 1;
  request.snack = "snack";
  request.juice = "juice";
  switch (inFlight) {
    case InFlight::kNone:
      return;
    case InFlight::kReadFirstPiece:
    case InFlight::kReadLastPiece: {
      const bool first = inFlight == InFlight::kReadFirstPiece;
      request.messageType = REQUEST_BLOCK::kMessageRead;
      request.offset = kReadOffset;
      request.size = kReadSize;
      request.extraBlocks = 1;
      request.blockNumber = first ? 0 : 1;
      request.pieceIndex = first ? 0 : 1;
      request.bufferOffset = first ? 0 : kFirstPieceLength;
      request.copyLength = first ? kFirstPieceLength : kReadSize - kFirstPieceLength;
      buffer.resize(kReadSize);
      break;
    }
    case InFlight::kWrite:
      request.messageType = REQUEST_BLOCK::kMessageWrite;
      request.offset = 2 * 65536;
      request.size = kWriteSize;
      buffer.resize(kWriteSize);
      break;
  }
  request.buffer = buffer.data();
}

}  // namespace

// The block cache reads and writes its index under the engine's data folder: a folder of the
// run's own keeps the user's away from the target.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::ScratchHome home;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Setup setup = SetupOf(data[0]);

  auto fileInfo = std::make_shared<CFileInfo>(1234, CFileInfo::kStorageTypeServed, kFileSize);
  fileInfo->storageFileNo = kStorageFileNo;
  fileInfo->SetRequestTexts("snack", "auth");
  fileInfo->SetJuice("juice", 5);
  auto manager = std::make_shared<RecordingManager>();
  std::future<void> closed;
  const std::shared_ptr<CDataSocket> socket = MakeSocket(setup.link, manager, fileInfo, closed);

  REQUEST_BLOCK request;
  std::vector<unsigned char> buffer;
  Prepare(setup.inFlight, request, buffer);
  const bool sendsRequest = setup.inFlight != InFlight::kNone;
  manager->Watch(socket, sendsRequest ? &request : nullptr);

  const int peer = fuzz::ConnectToSocketPair(*socket);
  IO_SERVICE_EX* service = CIoManager::GetInstance()->GetIoServiceEx();
  boost::asio::post(service->get_io_service(), [socket, sendsRequest, &request] {
    socket->Handle_Connected({});
    if (!sendsRequest) return;
    socket->m_bUsed = true;
    if (request.messageType == REQUEST_BLOCK::kMessageRead)
      socket->ReadBlock(&request);
    else
      socket->WriteBlock(&request);
  });
  fuzz::SendStreamAndEnd(peer, data + 1, size - 1);

  FUZZ_CHECK(closed.wait_for(kPatience) == std::future_status::ready);
  socket->m_pReqBlock = nullptr;
  socket->ResetParentPointer();
  close(peer);
  service->release();
  return 0;
}
