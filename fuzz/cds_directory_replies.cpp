// Fuzz target: the node-directory client's handling of the directory's byte stream, through the
// connection's framing: registration answers and node lists, each list handed to the data manager
// of the file that asked for it.
//
// The client is the engine's one instance, given its buffers by connecting to a local port that
// refuses (its threads keep trying; nothing else reaches it). Each run files node requests for
// the files of kFiles, each by a data manager that was never started (so it connects to none of
// the nodes), and feeds the input as the directory's stream. A zero CRC trailer is replaced by the
// frame's CRC, so that changed frames still reach the record handling; any other passes unchanged.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "CCDSFileDataManager.h"
#include "CCDSServiceSocket.h"
#include "CUtility.h"
#include "CdsPacket.h"
#include "FuzzCheck.h"

namespace {

// The storage file numbers whose nodes are asked for; the second file's manager is closing.
constexpr unsigned int kFiles[] = {5678, 5679};
constexpr unsigned int kRecvBufferSize = 65551;

// A local port bound but not listening: every connect to it is refused.
unsigned short RefusingPort() {
  static const unsigned short port = [] {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    socklen_t length = sizeof address;
    FUZZ_CHECK(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    return ntohs(address.sin_port);
  }();
  return port;
}

void FixCrc(unsigned char* frame) {
  const CDS_PKT_HEAD head = CdsHeadOf(frame);
  uint32_t crc;
  std::memcpy(&crc, frame + kCdsHeaderSize + head.length, sizeof crc);
  if (crc != 0) return;
  crc = CUtility::GetCRCValue(0, frame, kCdsHeaderSize + head.length);
  std::memcpy(frame + kCdsHeaderSize + head.length, &crc, sizeof crc);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FUZZ_CHECK(CCDSServiceSocket::Instance()->Create("127.0.0.1", RefusingPort(), kRecvBufferSize));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCDSServiceSocket& client = *CCDSServiceSocket::Instance();
  std::vector<std::shared_ptr<CCDSFileDataManager>> files;
  for (unsigned int fileNo : kFiles) {
    auto manager = std::make_shared<CCDSFileDataManager>(nullptr, nullptr);
    manager->GetFileInfo()->storageFileNo = fileNo;
    manager->GetFileInfo()->nodeRequest = 1;
    if (fileNo != kFiles[0]) manager->SetClosed();
    auto entry = std::make_unique<CALLBACK_DATA>();
    entry->owner = manager;
    client.GetPendingList().Insert(fileNo, std::move(entry));
    files.push_back(manager);
  }

  std::vector<unsigned char> stream(data, data + size);
  for (std::size_t offset = 0; stream.size() - offset >= kCdsHeaderSize;) {
    const unsigned int frame = client.GetProtocolSize(stream.data() + offset);
    if (frame == 0 || frame > stream.size() - offset) break;
    FixCrc(stream.data() + offset);
    offset += frame;
  }
  client.DeliverFrames(stream.data(), static_cast<unsigned int>(stream.size()));

  // A list that reached the open file's manager took its request off the list and its mark off
  // the file; without one, both stay.
  const std::unique_ptr<CALLBACK_DATA> left = client.GetPendingList().Take(kFiles[0]);
  FUZZ_CHECK((left == nullptr) == (files[0]->GetFileInfo()->nodeRequest == 0));
  client.GetPendingList().Clear();
  return 0;
}
