// The generic passwords of this system's keychain (SystemKeychain), which come from
// NetworkManager's connection secrets. The two kinds of items the settings adapters ask for:
//
//   Wi-Fi networks  service "AirPort" with the SSID as account, or service
//                   "com.apple.network.wlan.ssid.<SSID>" with account "AirPort": the key of the
//                   first Wi-Fi profile with that SSID ("psk", or "wep-key0" for WEP)
//   PPP accounts    the service is a network service identifier (a profile UUID, see
//                   NetworkManagerServices.h) and the account its user name: the profile's
//                   PPPoE "password"
//
// A secret is looked up first in the user's secret service through libsecret, where the
// desktop's network agent keeps the secrets it owns, then asked of NetworkManager (which holds
// system-wide secrets and may refuse them to this user). Any other item is not found.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kc::NetworkManagerSecrets {

// As Keychain::findGenericPassword.
std::optional<QByteArray> findGenericPassword(const QString& service, const QString& account, QString& failure);

}  // namespace kc::NetworkManagerSecrets
