// The fake metadata server: answers the metadata protocol from the shared account model on the
// frame server's loopback listener, with its request log and scripted faults.
#pragma once

#include <cstdint>
#include <vector>

#include "AccountModel.h"
#include "FrameServer.h"
#include "UdmHandler.h"

namespace fakecloud {

class UdmServer : public FrameServer {
 public:
  explicit UdmServer(AccountModel& model);
  ~UdmServer() override;

  UdmHandler& Handler() { return handler_; }

 protected:
  UdmOutcome Handle(uint64_t session, const std::vector<uint8_t>& frame) override;
  std::vector<uint8_t> BareReply(uint16_t requestCode, uint32_t key, int32_t result) override;
  void Distort(const ServerFault& fault, uint16_t requestCode, std::vector<uint8_t>& reply) override;

 private:
  UdmHandler handler_;
};

}  // namespace fakecloud
