// The Wi-Fi interfaces of this computer and the networks each one's configuration remembers.
// A network's security is given in the platform's numbering (kCWSecurity...), which the settings
// adapters map to their own.
//
// The system's client is NetworkManager over D-Bus (NetworkManagerWiFi.h). Where NetworkManager
// does not answer, shared() is nullptr, and the next call looks again.
//
// Thread safety: shared() and setShared() are thread-safe; implementations must be callable
// from any thread (the settings worker calls them).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "Error.h"

namespace kc {

class Authorization;

enum CWSecurity : int {
  kCWSecurityNone = 0,
  kCWSecurityWEP = 1,
  kCWSecurityWPAPersonal = 2,
  kCWSecurityWPAPersonalMixed = 3,
  kCWSecurityWPA2Personal = 4,
  kCWSecurityPersonal = 5,
  kCWSecurityDynamicWEP = 6,
  kCWSecurityWPAEnterprise = 7,
  kCWSecurityWPAEnterpriseMixed = 8,
  kCWSecurityWPA2Enterprise = 9,
  kCWSecurityEnterprise = 10,
  kCWSecurityWPA3Personal = 11,
  kCWSecurityWPA3Enterprise = 12,
  kCWSecurityWPA3Transition = 13,
  kCWSecurityUnknown = 0x7fffffff,
};

struct WiFiNetworkProfile {
  QString ssid;
  int security = kCWSecurityNone;
  // Only set on a profile to be added.
  QString passphrase;

  // Two profiles are the same network when SSID and security agree.
  bool sameNetwork(const WiFiNetworkProfile& other) const {
    return ssid == other.ssid && security == other.security;
  }
};

class WiFiClient {
 public:
  virtual ~WiFiClient() = default;

  // The names (such as wlan0) of every Wi-Fi interface.
  virtual QStringList interfaceNames() = 0;
  // The interfaces that can take new networks; empty when there are none.
  virtual QStringList supportedInterfaces() = 0;
  // False when no interface of that name can be opened.
  virtual bool hasInterface(const QString& interfaceName) = 0;
  // The networks the interface's configuration remembers, in its order; nullopt when the
  // interface cannot be opened.
  virtual std::optional<QList<WiFiNetworkProfile>> networkProfiles(const QString& interfaceName) = 0;
  // Adds the network to the interface's configuration with the rights the authorization holds;
  // false, with the reason in `error` when there is one, when the change is refused or fails.
  virtual bool addNetworkProfile(const QString& interfaceName, const WiFiNetworkProfile& profile,
                                 Authorization& authorization, std::optional<Error>& error) = 0;

  static std::shared_ptr<WiFiClient> shared();
  // Installs a client; nullptr goes back to the system's.
  static void setShared(std::shared_ptr<WiFiClient> client);
};

}  // namespace kc
