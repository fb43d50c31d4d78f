// The fake file-open server (UFR, version 4102): answers the hello, opens files of the shared
// account model (naming the storage server and handing out the juice token, with a new storage
// file number for each new upload) and takes the close of an upload, which sets the file's size
// and its upload-complete flag in the model and ends the upload. A write-mode open of a file
// whose upload has not been closed yet (the engine opens the file again after it lost its
// storage connection) goes on with the same stored file, so that the blocks written before are
// kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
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
  // The stored file a write-mode open of the file writes to: that of its upload in progress, or
  // a new one.
  std::optional<uint64_t> UploadStorage(uint64_t fileNo);

  AccountModel& model_;
  std::mutex storageMutex_;
  std::string storageIp_ = "127.0.0.1";
  uint16_t storagePort_ = 0;
  std::map<uint64_t, uint64_t> uploads_;  // file number -> its stored file; I/O thread only
};

}  // namespace fakecloud
