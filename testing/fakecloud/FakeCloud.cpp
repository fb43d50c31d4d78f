/*
 * Ties five servers to one account model and starts and stops them as a unit. Starting walks a
 * table in order and stops the servers again at the first failure. A port left at 0 is known only
 * once its server listens, so the addresses handed out to clients are read by callback or set
 * after the start.
 */
#include "FakeCloud.h"

#include <functional>
#include <initializer_list>

namespace fakecloud {

FakeCloud::FakeCloud(uint32_t accountCode, const std::string& loginId)
    : model_(accountCode, loginId),
      udm_(model_),
      ufr_(model_),
      storage_(model_),
      account_(model_),
      morvane_(model_) {
  // Read on each call, since the ports are not yet known here. The file-open address comes first,
  // then the metadata address.
  account_.Handler().SetServerInfo([this] {
    return "127.0.0.1|" + std::to_string(ufr_.Port()) + "|127.0.0.1|" + std::to_string(udm_.Port());
  });
  account_.Handler().SetMorvaneServer([this] { return morvane_.ServerEntry(); });
}

FakeCloud::~FakeCloud() { Stop(); }

bool FakeCloud::Start(const FakeCloudOptions& options) {
  // Set before the servers start, so that the setting holds from the first request on.
  for (FrameServer* server : std::initializer_list<FrameServer*>{&udm_, &ufr_, &storage_})
    server->KeepRequestBytes(options.keepRequestBytes);
  struct Server {
    const char* name;
    uint16_t port;
    std::function<bool()> start;
  };
  const Server servers[] = {
      {"metadata", options.udmPort, [&] { return udm_.Start(options.udmPort); }},
      {"storage", options.storagePort, [&] { return storage_.Start(options.storagePort); }},
      {"file-open", options.ufrPort, [&] { return ufr_.Start(options.ufrPort); }},
      {"account", options.accountPort, [&] { return account_.Start(options.accountPort); }},
      {"Morvane", options.morvanePort,
       [&] { return morvane_.Start(options.morvanePort, options.morvaneTls); }},
  };
  startFailure_.clear();
  for (const Server& server : servers) {
    if (server.start()) continue;
    startFailure_ = std::string("the ") + server.name +
                    " server cannot listen on 127.0.0.1:" + std::to_string(server.port) +
                    " (is the port in use?)";
    // Index 4 is the Morvane entry, so this must follow when the table is reordered.
    if (&server == &servers[4] && options.morvaneTls)
      startFailure_ += ", or its certificate and key do not load as a PEM pair";
    // Also calls Stop() on the servers the loop did not reach, so each must accept that without
    // having run.
    Stop();
    return false;
  }
  // Must come after the loop: with port option 0 the storage server's port exists only once it has
  // started.
  ufr_.SetStorageServer("127.0.0.1", storage_.Port());
  return true;
}

void FakeCloud::Stop() {
  // The reverse of the starting order.
  morvane_.Stop();
  account_.Stop();
  ufr_.Stop();
  storage_.Stop();
  udm_.Stop();
}

std::string FakeCloud::PortsJson() const {
  return "{\"udm\":" + std::to_string(udm_.Port()) + ",\"ufr\":" + std::to_string(ufr_.Port()) +
         ",\"storage\":" + std::to_string(storage_.Port()) +
         ",\"account\":" + std::to_string(account_.Port()) +
         ",\"morvane\":" + std::to_string(morvane_.Port()) + "}";
}

}  // namespace fakecloud
