// The fake file-open server (UFR, version 4102): answers the hello, opens files of the shared
// account model (naming the storage server and handing out the juice token, with a new storage
// file number for each write-mode open) and takes the close of an upload, which sets the file's
// size and its upload-complete flag in the model.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "AccountModel.h"
#include "FrameServer.h"

namespace fakecloud {

class UfrServer : public FrameServer {
 public:
  static constexpr uint16_t kVersion = 4102;
  enum Code : uint16_t { kHello = 1, kOpen = 2, kClose = 3 };
  static constexpr uint32_t kOpenBody = 220;
  static constexpr uint32_t kCloseBody = 216;
  static constexpr uint32_t kOpenReplyBody = 238;
  static constexpr int kBadMode = -902;

  explicit UfrServer(AccountModel& model);
  ~UfrServer() override;

  // The storage server that open replies name.
  void SetStorageServer(const std::string& ip, uint16_t port);

 protected:
  UdmOutcome Handle(uint64_t session, const std::vector<uint8_t>& frame) override;
  std::vector<uint8_t> BareReply(uint16_t requestCode, uint32_t key, int32_t result) override;
  void Distort(const ServerFault& fault, uint16_t requestCode, std::vector<uint8_t>& reply) override;

 private:
  UdmOutcome Open(const WireReader& request, uint32_t key);
  UdmOutcome Close(const WireReader& request, uint32_t key);

  AccountModel& model_;
  std::mutex storageMutex_;
  std::string storageIp_ = "127.0.0.1";
  uint16_t storagePort_ = 0;
};

}  // namespace fakecloud
