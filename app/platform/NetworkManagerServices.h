// The network services of this system: NetworkManager's PPPoE connection profiles, each as a
// service named by its UUID in the system-configuration shape:
//   {"UserDefinedName": the profile's name,
//    "PPP": {"AuthName": the PPPoE user name, "CommRemoteAddress": the PPPoE service name}}
// "CommRemoteAddress" is left out when the profile names no service. Without a running
// NetworkManager there are no services.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include "NetworkManager.h"
#include "NetworkServices.h"

namespace kc {

class NetworkManagerServices : public NetworkServices {
 public:
  std::optional<QVariantMap> networkServices() override;

  // The service dictionary of one PPPoE profile.
  static QVariantMap serviceOf(const NetworkManager::ConnectionSettings& settings);
};

}  // namespace kc
