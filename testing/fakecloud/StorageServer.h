// The fake storage server (block protocol, version 17): a connection opens one file with the
// juice token of the file-open server, then reads and writes its 64 KiB blocks in the shared
// account model's stored bytes. Every request's signature is checked. A read of the last block
// returns only the bytes the file has, a read past the end none.
#pragma once

#include <cstdint>
#include <map>

#include "AccountModel.h"
#include "FrameServer.h"

namespace fakecloud {

class StorageServer : public FrameServer {
 public:
  static constexpr uint16_t kVersion = 17;
  enum Code : uint16_t { kOpen = 0x141, kRead = 0x143, kWrite = 0x144 };
  static constexpr uint32_t kBlockSize = 65536;
  static constexpr uint32_t kOpenBody = 420;
  static constexpr uint32_t kReadBody = 228;
  static constexpr uint32_t kWriteBody = 428;  // before the data
  static constexpr uint32_t kMaxBody = kWriteBody + kBlockSize;
  // The file is not available (unknown token or file, or not opened on this connection).
  static constexpr int kNotAvailable = -11;

  explicit StorageServer(AccountModel& model);
  ~StorageServer() override;

 protected:
  UdmOutcome Handle(uint64_t session, const std::vector<uint8_t>& frame) override;
  std::vector<uint8_t> BareReply(uint16_t requestCode, uint32_t key, int32_t result) override;
  void Distort(const ServerFault& fault, uint16_t requestCode, std::vector<uint8_t>& reply) override;
  void OnSessionEnd(uint64_t session) override;

 private:
  struct OpenFile {
    uint64_t storageFileNo = 0;
    uint32_t mode = 0;
  };

  UdmOutcome Open(uint64_t session, const WireReader& request, uint32_t key);
  UdmOutcome Read(uint64_t session, const WireReader& request, uint32_t key);
  UdmOutcome Write(uint64_t session, const WireReader& request, const std::vector<uint8_t>& frame,
                   uint32_t key);

  AccountModel& model_;
  std::map<uint64_t, OpenFile> open_;  // by session; touched on the I/O thread only
};

}  // namespace fakecloud
