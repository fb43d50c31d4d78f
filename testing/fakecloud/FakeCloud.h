// The whole fake service in one object: the shared account model and the servers that speak
// to the engine, each on a loopback port the kernel picks unless one is given.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "AccountModel.h"
#include "AccountWebServer.h"
#include "MorvaneServer.h"
#include "StorageServer.h"
#include "UdmServer.h"
#include "UfrServer.h"

namespace fakecloud {

struct FakeCloudOptions {
  uint16_t udmPort = 0;
  uint16_t ufrPort = 0;
  uint16_t storagePort = 0;
  uint16_t accountPort = 0;
  uint16_t morvanePort = 0;
  // The Morvane service speaks HTTPS with this certificate when given.
  std::optional<MorvaneTls> morvaneTls;
  // false: the binary servers' request logs keep headers only (see FrameServer::KeepRequestBytes).
  bool keepRequestBytes = true;
};

class FakeCloud {
 public:
  explicit FakeCloud(uint32_t accountCode = 24680, const std::string& loginId = "kcuser");
  ~FakeCloud();

  // Starts every server; false (and nothing left running) when one cannot start: StartFailure()
  // then names it and its port.
  bool Start(const FakeCloudOptions& options = {});
  const std::string& StartFailure() const { return startFailure_; }
  void Stop();

  AccountModel& Model() { return model_; }
  UdmServer& Udm() { return udm_; }
  UfrServer& Ufr() { return ufr_; }
  StorageServer& Storage() { return storage_; }
  // The account web API; its getStorageTicket hands out this fake's file-open and metadata addresses.
  AccountWebServer& Account() { return account_; }
  // The Morvane storage service; getStorageServerInfo names it for an account of storage type 2.
  MorvaneServer& Morvane() { return morvane_; }

  // What a client sends to the storage server and the Morvane service comes in no faster than
  // this (each has a link of its own); 0: as fast as it comes.
  void ThrottleUploads(uint32_t bytesPerSecond) {
    storage_.ThrottleRequests(bytesPerSecond);
    morvane_.ThrottleRequests(bytesPerSecond);
  }

  // The ports as one JSON object, e.g.
  // {"udm":40211,"ufr":40212,"storage":40213,"account":40214,"morvane":40215}.
  std::string PortsJson() const;

 private:
  AccountModel model_;
  UdmServer udm_;
  UfrServer ufr_;
  StorageServer storage_;
  AccountWebServer account_;
  MorvaneServer morvane_;
  std::string startFailure_;
};

}  // namespace fakecloud
