// The network services of this computer's network preferences: service identifier to service
// dictionary, in the system-configuration shape ("PPP": {"AuthName", "CommRemoteAddress", ...},
// "UserDefinedName"...).
//
//   PlistNetworkServices        the "NetworkServices" dictionary of a preferences.plist file
//   NetworkManagerServices      NetworkManager's PPPoE connections (NetworkManagerServices.h)
//
// The system's services are NetworkManager's; where NetworkManager does not answer, shared() is
// nullptr, and the next call looks again.
//
// Thread safety: shared() and setShared() are thread-safe; implementations must be callable
// from any thread.
#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace kc {

class NetworkServices {
 public:
  virtual ~NetworkServices() = default;

  // Service identifier to service dictionary; nullopt when the preferences cannot be read.
  virtual std::optional<QVariantMap> networkServices() = 0;

  static std::shared_ptr<NetworkServices> shared();
  // Installs the services; nullptr goes back to the system's.
  static void setShared(std::shared_ptr<NetworkServices> services);
};

class PlistNetworkServices : public NetworkServices {
 public:
  explicit PlistNetworkServices(QString preferencesPath) : path_(std::move(preferencesPath)) {}
  // An empty dictionary when the file has no "NetworkServices"; nullopt when it is not a
  // readable property list.
  std::optional<QVariantMap> networkServices() override;

 private:
  const QString path_;
};

}  // namespace kc
