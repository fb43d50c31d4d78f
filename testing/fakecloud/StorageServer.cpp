/*
 * Answers open, read and write frames for stored files. Handle checks the header and the minimum
 * body length, then passes the frame to one of three methods, which verify the signature before
 * they look at the session or the model. Open records the file and mode under the session in
 * open_, and Read and Write depend on that record, so an open must come first on the same
 * connection. The bytes themselves live in the account model, which other servers can share.
 */
#include "StorageServer.h"

#include <algorithm>
#include <optional>
#include <string>

#include "JuiceToken.h"
#include "SignedRequest.h"

namespace fakecloud {
namespace {

// Offsets count from the start of the frame, header included.
constexpr std::size_t kDataLengthAt = 28;
constexpr std::size_t kDataAt = 32;

UdmOutcome Finish(WireWriter reply, int result) {
  udm::FinishReply(reply);
  return {std::move(reply.bytes()), result};
}

}  // namespace

StorageServer::StorageServer(AccountModel& model) : FrameServer(kMaxBody), model_(model) {}

// Stops serving while open_ and this class's overrides still exist; the base destructor would run
// too late for that.
StorageServer::~StorageServer() { Stop(); }

// Every reply has a 16-byte body at least: the result and zeros (a read reply's data length 0).
std::vector<uint8_t> StorageServer::BareReply(uint16_t requestCode, uint32_t key, int32_t result) {
  WireWriter reply = StartReply(kVersion, requestCode, key, result);
  reply.bytes().resize(kDataAt, 0);
  udm::FinishReply(reply);
  return std::move(reply.bytes());
}

// For a BadLength fault, announces one data byte more than the reply carries, such as 65537 for a
// full block. Other faults and replies too short to hold the length field pass unchanged.
void StorageServer::Distort(const ServerFault& fault, uint16_t, std::vector<uint8_t>& reply) {
  if (fault.kind != ServerFault::Kind::BadLength || reply.size() < kDataAt) return;
  WireWriter edit;
  edit.bytes() = std::move(reply);
  edit.U32(kDataLengthAt, WireReader(edit.bytes()).U32(kDataLengthAt) + 1);
  reply = std::move(edit.bytes());
}

void StorageServer::OnSessionEnd(uint64_t session) { open_.erase(session); }

UdmOutcome StorageServer::Handle(uint64_t session, const std::vector<uint8_t>& frame) {
  const udm::Header header = udm::ReadHeader(frame.data());
  if (header.version != kVersion || header.check != header.ExpectedCheck()) return {};
  const WireReader request(frame);
  switch (header.code) {
    case kOpen:
      if (header.length < kOpenBody) return {};
      return Open(session, request, header.key);
    case kRead:
      if (header.length < kReadBody) return {};
      return Read(session, request, header.key);
    case kWrite:
      // The minimum is checked before the size at 440 is read. The body must then match exactly:
      // 65536 data bytes need a length of 65964. A size large enough to wrap the sum gives less
      // than 428 and so cannot match.
      if (header.length < kWriteBody || header.length != kWriteBody + request.U32(440)) return {};
      return Write(session, request, frame, header.key);
    default:
      return {};
  }
}

UdmOutcome StorageServer::Open(uint64_t session, const WireReader& request, uint32_t key) {
  const uint32_t mode = request.U32(216);
  const std::string juiceText = request.Text(220, 200);
  auto refuse = [&](int result) { return UdmOutcome{BareReply(kOpen, key, result), result}; };
  // The signed fields are joined in request order with no separator, here the token text followed
  // by the mode.
  if (int result = CheckSignedRequest(request, model_.AccountCode(), juiceText + std::to_string(mode)))
    return refuse(result);
  const std::optional<Juice> juice = ReadJuice(juiceText);
  if (!juice || !model_.FindByStorage(juice->storageFileNo)) return refuse(kNotAvailable);
  // A second open on the same session replaces the first, so a connection has one file at a time.
  open_[session] = {juice->storageFileNo, mode};
  WireWriter reply = StartReply(kVersion, kOpen, key, 0);
  reply.U32(20, static_cast<uint32_t>(session));
  reply.bytes().resize(kDataAt, 0);
  return Finish(std::move(reply), 0);
}

UdmOutcome StorageServer::Read(uint64_t session, const WireReader& request, uint32_t key) {
  const uint64_t offset = request.U64(216);
  const uint32_t size = request.U32(224);
  auto refuse = [&](int result) { return UdmOutcome{BareReply(kRead, key, result), result}; };
  // Offset 65536 with size 65536 is signed as "6553665536". The offset is printed as a signed
  // number, so the client must print it the same way.
  if (int result = CheckSignedRequest(request, model_.AccountCode(),
                                      std::to_string(static_cast<int64_t>(offset)) + std::to_string(size)))
    return refuse(result);
  auto file = open_.find(session);
  if (file == open_.end()) return refuse(kNotAvailable);
  // A finished upload ends at the length its close gave; bytes that an abandoned upload of the
  // same stored file left past it are not the file's.
  const std::optional<Entry> entry = model_.FindByStorage(file->second.storageFileNo);
  const uint64_t end = entry && entry->uploadComplete ? entry->size : UINT64_MAX;
  WireWriter reply = StartReply(kVersion, kRead, key, 0);
  // Holds the place of the length so that the data is appended behind it, from byte 32. The real
  // count is known only after the append.
  reply.U32(kDataLengthAt, 0);
  const std::size_t length =
      model_.AppendStored(reply.bytes(), file->second.storageFileNo, offset, std::min(size, kBlockSize), end);
  reply.U32(kDataLengthAt, static_cast<uint32_t>(length));
  return Finish(std::move(reply), 0);
}

UdmOutcome StorageServer::Write(uint64_t session, const WireReader& request,
                                const std::vector<uint8_t>& frame, uint32_t key) {
  const std::string juiceText = request.Text(216, 200);
  const uint64_t offset = request.U64(432);
  const uint32_t size = request.U32(440);
  // A view into the frame, not a copy, so it is valid only during this call.
  const std::string_view data(reinterpret_cast<const char*>(frame.data()) + udm::kHeaderSize + kWriteBody,
                              frame.size() - udm::kHeaderSize - kWriteBody);
  auto refuse = [&](int result) { return UdmOutcome{BareReply(kWrite, key, result), result}; };
  if (int result = CheckSignedRequest(
          request, model_.AccountCode(),
          juiceText + std::to_string(static_cast<int64_t>(offset)) + std::to_string(size), data))
    return refuse(result);
  auto file = open_.find(session);
  // Writing needs a file opened with mode 1; Read accepts any mode.
  if (file == open_.end() || file->second.mode != 1) return refuse(kNotAvailable);
  model_.WriteStored(file->second.storageFileNo, offset, data);
  WireWriter reply = StartReply(kVersion, kWrite, key, 0);
  reply.bytes().resize(kDataAt, 0);
  return Finish(std::move(reply), 0);
}

}  // namespace fakecloud
