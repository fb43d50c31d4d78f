// The Wi-Fi client of this system: NetworkManager's Wi-Fi devices and its Wi-Fi connection
// profiles. A profile belongs to every interface when it names none, else to the one it names.
// Security comes from the profile's key management and protocols:
//
//   no security setting  kCWSecurityNone        "wpa-psk"   WPA Personal with only "wpa",
//   "none" (static WEP)  kCWSecurityWEP                     else WPA2 Personal
//   "ieee8021x"          kCWSecurityDynamicWEP  "wpa-eap"   WPA Enterprise with only "wpa",
//   "sae"                kCWSecurityWPA3Personal            else WPA2 Enterprise
//   anything else        kCWSecurityUnknown
//
// Adding a network saves a new profile (WEP, WPA Personal or WPA2 Personal only) with its
// passphrase; NetworkManager asks its policy agent whether the user may.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include "NetworkManager.h"
#include "WiFiClient.h"

namespace kc {

class NetworkManagerWiFi : public WiFiClient {
 public:
  QStringList interfaceNames() override;
  QStringList supportedInterfaces() override;
  bool hasInterface(const QString& interfaceName) override;
  std::optional<QList<WiFiNetworkProfile>> networkProfiles(const QString& interfaceName) override;
  bool addNetworkProfile(const QString& interfaceName, const WiFiNetworkProfile& profile,
                         Authorization& authorization, std::optional<Error>& error) override;

  // The security of a Wi-Fi profile, by the table above.
  static int securityOf(const NetworkManager::ConnectionSettings& settings);
  // The new profile for a network; nullopt for a security it cannot be saved with.
  static std::optional<NetworkManager::ConnectionSettings> connectionFor(const WiFiNetworkProfile& profile,
                                                                         const QString& uuid);
};

}  // namespace kc
