// Fuzz target: the metadata client's handling of the metadata server's byte stream, through the
// connection's framing: paged folder and recycle-bin listings (which fill the listing cache and
// ask for further pages), entry replies, and the replies to every other request.
//
// Each run makes a fresh client whose connection has its buffers but no threads, and sends one
// request of each kind (they wait in the send queue). The input is the stream of the server's
// replies. A wire key from 1 to kMappedKeys stands for the client's n-th key (see
// MetadataSession.h), and a frame whose check was right stays right; other keys pass unchanged.
//
// Every answer the client passes on must belong to a request, come once, carry the caller's key
// and the right code, and a listing answer must hold exactly the entries it counts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AES.h"
#include "CDatabaseManager.h"
#include "FuzzCheck.h"
#include "MetadataSession.h"

namespace {

using namespace fuzz::metadata;

constexpr uint32_t kCallerKeyBase = 1000;

uint32_t CallerKey(unsigned int callId) { return kCallerKeyBase + callId; }

// A login token the client can decode: it signs the listing requests it makes itself.
const char* Snack() {
  static const std::string snack = [] {
    const std::string plain = "fuzz|1|2|4242";
    char hex[256] = {};
    nAESEncrypt(AES_SNACK_KEY, plain.c_str(), hex, static_cast<int>(plain.size()));
    return std::string(hex);
  }();
  return snack.c_str();
}

template <typename T>
T At(const unsigned char* bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

class Owner : public CDatabaseManagerOwner {
 public:
  int DBMangerResponse(unsigned int callId, unsigned char* reply, int length) override {
    FUZZ_CHECK(callId >= 1 && callId <= kRequestCount);
    FUZZ_CHECK(!m_answered[callId]);
    m_answered[callId] = true;
    FUZZ_CHECK(length >= static_cast<int>(sizeof(UDM_PKT_RES)));
    const UDM_PKT_HEAD head = At<UDM_PKT_HEAD>(reply, 0);
    const uint16_t code = kRequestCodes[callId - 1];
    FUZZ_CHECK(head.key == CallerKey(callId));
    FUZZ_CHECK(head.code == UdmReplyCode(code));
    if (code == UDM_FILSEL) CheckListing(reply, length, sizeof(UDM_FILEINFO_ITEM_NEW), kFolderPageEntries);
    if (code == UDM_RCLSEL) CheckListing(reply, length, sizeof(UDM_FILEINFO_ITEM_DEL), kRecyclePageEntries);
    return length;
  }
  void IsUdmConnect(bool) override {}

 private:
  static void CheckListing(const unsigned char* reply, int length, std::size_t entrySize, int page) {
    FUZZ_CHECK(length >= static_cast<int>(sizeof(UDM_PKT_SELECT_RES) - 4));
    if (At<int32_t>(reply, 16) != 0) return;
    const int32_t count = At<int32_t>(reply, 20);
    FUZZ_CHECK(count >= 0 && count <= page);
    FUZZ_CHECK(static_cast<std::size_t>(length) == sizeof(UDM_PKT_SELECT_RES) - 4 + count * entrySize);
  }

  std::array<bool, kRequestCount + 1> m_answered{};
};

template <typename Request>
Request Make(uint16_t code, unsigned int callId) {
  Request request{};
  request.head.Set(kUdmVersion, code, CallerKey(callId), BodyLength<Request>());
  request.auth.SetData(Snack(), "00000000000000000000000000000000");
  return request;
}

// Sends the request of the list's position callId and returns the key the client gave it.
uint32_t Send(CDatabaseManager& client, unsigned int callId) {
  switch (kRequestCodes[callId - 1]) {
    case UDM_NEGOTI: {
      auto request = Make<UDM_PKT_NEGOTI_REQ_NEW>(UDM_NEGOTI, callId);
      PutText(request.ticket, "ticket");
      client.Negotiate(&request, callId);
      return request.head.key;
    }
    case UDM_FILINS: {
      auto request = Make<UDM_PKT_FILINS_REQ_NEW>(UDM_FILINS, callId);
      request.p_no = kListedFolder;
      PutWideText(request.name, u"new");
      request.type = 2;
      client.InsertFile(&request, callId);
      return request.head.key;
    }
    case UDM_FILDEL_REV1: {
      auto request = Make<UDM_PKT_FILDEL_REQ_REV1>(UDM_FILDEL_REV1, callId);
      request.usr_fileno = 7;
      client.DeleteFileREV1(&request, callId);
      return request.head.key;
    }
    case UDM_FILDST: {
      auto request = Make<UDM_PKT_FILDST_REQ>(UDM_FILDST, callId);
      request.usr_fileno = 8;
      client.DestroyFile(&request, callId);
      return request.head.key;
    }
    case UDM_FILUPD: {
      auto request = Make<UDM_PKT_FILUPD_REQ_NEW>(UDM_FILUPD, callId);
      request.flag = request.move_flag = request.rename_flag = 1;
      request.usr_fileno = 9;
      request.p_no = kListedFolder;
      PutWideText(request.name, u"renamed");
      client.UpdateFile(&request, callId);
      return request.head.key;
    }
    case UDM_UPDMTM: {
      auto request = Make<UDM_PKT_UPDMTM_REQ>(UDM_UPDMTM, callId);
      request.usr_fileno = 9;
      request.modify_tm = 1700000000;
      client.UpdateModifyTime(&request, callId);
      return request.head.key;
    }
    case UDM_FILSEL: {
      auto request = Make<UDM_PKT_FILSEL_REQ_NEW>(UDM_FILSEL, callId);
      request.p_no = kListedFolder;
      request.limit = 2;
      client.SelectFile(&request, callId);
      return request.head.key;
    }
    case UDM_RCLSEL: {
      auto request = Make<UDM_PKT_RCLSEL_REQ>(UDM_RCLSEL, callId);
      request.limit = 2;
      client.RecycleBinSelect(&request, callId);
      return request.head.key;
    }
    case UDM_RCLDEL: {
      auto request = Make<UDM_PKT_RCLDEL_REQ>(UDM_RCLDEL, callId);
      request.usr_fileno = 11;
      client.RecycleBinDelete(&request, callId);
      return request.head.key;
    }
    case UDM_RCLEMT: {
      auto request = Make<UDM_PKT_RCLEMT_REQ>(UDM_RCLEMT, callId);
      client.RecycleBinEmpty(&request, callId);
      return request.head.key;
    }
    case UDM_RCLRCV: {
      auto request = Make<UDM_PKT_RCLRCV_REQ>(UDM_RCLRCV, callId);
      request.usr_fileno = 11;
      request.p_no = kListedFolder;
      client.RecycleBinRecover(&request, callId);
      return request.head.key;
    }
    case UDM_MAKPTH: {
      auto request = Make<UDM_PKT_MAKPTH_REQ>(UDM_MAKPTH, callId);
      PutWideText(request.recover_path, u"/Sync/a");
      client.MakeRecoverPath(&request, callId);
      return request.head.key;
    }
    case UDM_TICUPD: {
      auto request = Make<UDM_PKT_TICUPD_REQ>(UDM_TICUPD, callId);
      PutText(request.ticket, "ticket");
      client.TicketUpdate(&request, callId);
      return request.head.key;
    }
    case UDM_RFRESH: {
      auto request = Make<UDM_PKT_RFRESH_REQ>(UDM_RFRESH, callId);
      PutText(request.ticket, "ticket");
      client.GetRefreshTime(&request, callId);
      return request.head.key;
    }
    case UDM_FSUSED: {
      auto request = Make<UDM_PKT_FSUSED_REQ_NEW>(UDM_FSUSED, callId);
      client.SelectFSUsed(&request, callId);
      return request.head.key;
    }
  }
  FUZZ_CHECK(!"a request code the target does not send");
  return 0;
}

void MapKey(unsigned char* frame, uint32_t firstKey) {
  UDM_PKT_HEAD head = At<UDM_PKT_HEAD>(frame, 0);
  if (head.key == 0 || head.key > kMappedKeys) return;
  const bool consistent = head.check == head.ComputeCheck();
  head.key = firstKey + head.key - 1;
  if (consistent) head.check = head.ComputeCheck();
  std::memcpy(frame, &head, sizeof head);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Owner owner;
  CDatabaseManager client(&owner);
  CUDMSocket& connection = client.Socket();
  FUZZ_CHECK(connection.CreateSendMemPool(CUDMSocket::kSendBufferSize, CUDMSocket::kSendBufferCount));
  connection.SetRecvBufSize(CUDMSocket::kRecvBufferSize);

  const uint32_t firstKey = Send(client, 1);
  for (unsigned int callId = 2; callId <= kRequestCount; ++callId)
    FUZZ_CHECK(Send(client, callId) == firstKey + callId - 1);

  std::vector<unsigned char> stream(data, data + size);
  for (std::size_t offset = 0; stream.size() - offset >= kPacketHeaderSize;) {
    const unsigned int frame = connection.GetProtocolSize(stream.data() + offset);
    if (frame == 0 || frame > stream.size() - offset) break;
    MapKey(stream.data() + offset, firstKey);
    offset += frame;
  }
  connection.DeliverFrames(stream.data(), static_cast<unsigned int>(stream.size()));
  return 0;
}
