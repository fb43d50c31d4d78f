// The network services of this system: NetworkManager's PPPoE connection profiles, each as a
// service named by its UUID in the system-configuration shape:
//   {"UserDefinedName": the profile's name,
//    "PPP": {"AuthName": the PPPoE user name, "CommRemoteAddress": the PPPoE service name}}
// "CommRemoteAddress" is left out when the profile names no service. Without a running
// NetworkManager there are no services.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include "NetworkServices.h"

namespace kc {

class NetworkManagerServices : public NetworkServices {
 public:
  std::optional<QVariantMap> networkServices() override;
};

}  // namespace kc
