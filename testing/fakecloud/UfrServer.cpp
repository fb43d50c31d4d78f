/*
 * Handle checks the version and header check of a frame, then passes opens and closes of the exact
 * body length to Open and Close, which read fields at fixed offsets and verify the signature
 * before they touch the model. Other frames but the hello get an empty outcome. uploads_ links the
 * two calls: a write-mode open enters the file there, and a successful close takes it out. The
 * storage address has its own mutex, so that it can be set while opens are answered.
 */
#include "UfrServer.h"

#include "JuiceToken.h"
#include "SignedRequest.h"

namespace fakecloud {
namespace {

std::string Num(uint64_t value) { return std::to_string(value); }

UdmOutcome Finish(WireWriter reply, int result) {
  udm::FinishReply(reply);
  return {std::move(reply.bytes()), result};
}

}  // namespace

UfrServer::UfrServer(AccountModel& model) : FrameServer(udm::kMaxBody), model_(model) {}

// Stops here, while uploads_, storageMutex_ and the Handle override still exist for a frame in
// progress.
UfrServer::~UfrServer() { Stop(); }

void UfrServer::SetStorageServer(const std::string& ip, uint16_t port) {
  std::lock_guard lock(storageMutex_);
  storageIp_ = ip;
  storagePort_ = port;
}

std::vector<uint8_t> UfrServer::BareReply(uint16_t requestCode, uint32_t key, int32_t result) {
  WireWriter reply = StartReply(kVersion, requestCode, key, result);
  // A refused open keeps the full reply length, filled with zeros, so the field at 232 that Open
  // sets to 1 reads 0. The resize comes first, so that FinishReply works on the final size.
  if (requestCode == kOpen) reply.bytes().resize(udm::kHeaderSize + kOpenReplyBody, 0);
  udm::FinishReply(reply);
  return std::move(reply.bytes());
}

void UfrServer::Distort(const ServerFault& fault, uint16_t, std::vector<uint8_t>& reply) {
  // Shorter replies stay as they are, since writing at 232 would make them grow.
  if (fault.kind != ServerFault::Kind::NoServer || reply.size() < udm::kHeaderSize + kOpenReplyBody) return;
  WireWriter edit;
  edit.bytes() = std::move(reply);
  edit.I32(232, 0);
  reply = std::move(edit.bytes());
}

UdmOutcome UfrServer::Handle(uint64_t, const std::vector<uint8_t>& frame) {
  const udm::Header header = udm::ReadHeader(frame.data());
  if (header.version != kVersion || header.check != header.ExpectedCheck()) return {};
  const WireReader request(frame);
  switch (header.code) {
    case kHello:
      return Finish(StartReply(kVersion, kHello, header.key, 0), 0);
    case kOpen:
      if (header.length != kOpenBody) return {};
      return Open(request, header.key);
    case kClose:
      if (header.length != kCloseBody) return {};
      return Close(request, header.key);
    default:
      return {};
  }
}

UdmOutcome UfrServer::Open(const WireReader& request, uint32_t key) {
  const uint64_t fileNo = request.U64(216);
  const uint32_t mode = request.U32(224);
  const uint64_t size = request.U64(228);
  auto refuse = [&](int result) { return UdmOutcome{BareReply(kOpen, key, result), result}; };
  // The signed text is the decimal fields run together: file 7, mode 1 and size 10 give 7110. The
  // mode is printed as a signed number, so 0xFFFFFFFF counts as -1.
  if (int result = CheckSignedRequest(request, model_.AccountCode(),
                                      Num(fileNo) + std::to_string(static_cast<int32_t>(mode)) + Num(size)))
    return refuse(result);
  if (mode > 1) return refuse(kBadMode);
  const std::optional<Entry> entry = model_.Find(fileNo);
  if (!entry || entry->IsFolder()) return refuse(result::kNotFound);
  const std::optional<uint64_t> storageNo = mode == 1 ? UploadStorage(fileNo) : entry->storageFileNo;
  if (!storageNo) return refuse(result::kNotFound);

  WireWriter reply = StartReply(kVersion, kOpen, key, 0);
  reply.Text(32, MakeJuice({*storageNo, mode}), 200);
  reply.I32(232, 1);
  {
    std::lock_guard lock(storageMutex_);
    reply.Text(236, storageIp_, 16);
    reply.U16(252, storagePort_);
  }
  return Finish(std::move(reply), 0);
}

std::optional<uint64_t> UfrServer::UploadStorage(uint64_t fileNo) {
  const std::optional<Entry> entry = model_.Find(fileNo);
  auto upload = uploads_.find(fileNo);
  // An upload goes on only while the model still names the same stored file and holds it
  // incomplete.
  if (entry && upload != uploads_.end() && entry->storageFileNo == upload->second && !entry->uploadComplete)
    return upload->second;
  const std::optional<uint64_t> storageNo = model_.BeginUpload(fileNo);
  if (storageNo) uploads_[fileNo] = *storageNo;
  return storageNo;
}

UdmOutcome UfrServer::Close(const WireReader& request, uint32_t key) {
  const uint64_t fileNo = request.U64(216);
  const uint64_t length = request.U64(224);
  int result = CheckSignedRequest(request, model_.AccountCode(), Num(fileNo) + Num(length));
  // Only the close of an upload finishes the file; closing a file opened for reading changes
  // nothing.
  if (result == 0 && uploads_.count(fileNo)) {
    // The upload leaves the map only after both model calls succeed, so a failed close can be sent
    // again.
    result = model_.SetFileSize(fileNo, length);
    if (result == 0) result = model_.SetUploadComplete(fileNo, 1);
    if (result == 0) uploads_.erase(fileNo);
  }
  return Finish(StartReply(kVersion, kClose, key, result), result);
}

}  // namespace fakecloud
