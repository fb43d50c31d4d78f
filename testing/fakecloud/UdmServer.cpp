/*
 * Plugs UdmHandler into the frame server, which calls the overrides here to answer a frame, to
 * build a scripted result and to spoil a finished reply.
 */
#include "UdmServer.h"

#include "UdmCodec.h"

namespace fakecloud {

UdmServer::UdmServer(AccountModel& model) : FrameServer(udm::kMaxBody), handler_(model) {}

// Stops the server while handler_ and these overrides still exist; in the base destructor both
// would be gone.
UdmServer::~UdmServer() { Stop(); }

UdmOutcome UdmServer::Handle(uint64_t, const std::vector<uint8_t>& frame) { return handler_.Handle(frame); }

std::vector<uint8_t> UdmServer::BareReply(uint16_t requestCode, uint32_t key, int32_t result) {
  return UdmHandler::BareReply(requestCode, key, result);
}

// Malformed: a listing claims one entry more than the frame holds; any other reply is cut
// after its result.
void UdmServer::Distort(const ServerFault& fault, uint16_t requestCode, std::vector<uint8_t>& reply) {
  if (fault.kind != ServerFault::Kind::Malformed) return;
  WireWriter edit;
  edit.bytes() = std::move(reply);
  udm::Header header = udm::ReadHeader(edit.bytes().data());
  if (requestCode == udm::kSelect || requestCode == udm::kBinSelect) {
    edit.I32(20, WireReader(edit.bytes()).I32(20) + 1);
  } else {
    edit.bytes().resize(udm::kHeaderSize + 4);
    header.length = 4;
  }
  // Recomputed so that the frame passes the header check and the client meets the damage in the
  // body.
  header.check = header.ExpectedCheck();
  udm::WriteHeader(edit, header);
  reply = std::move(edit.bytes());
}

}  // namespace fakecloud
