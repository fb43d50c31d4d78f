#include "NetworkManagerSecrets.h"

#include "NetworkManager.h"
#include "SecretService.h"

namespace kc::NetworkManagerSecrets {
namespace {

using NetworkManager::Connection;

constexpr const char* kWiFiService = "AirPort";
constexpr const char* kWiFiServicePrefix = "com.apple.network.wlan.ssid.";

// The attributes under which NetworkManager's agents store connection secrets.
std::optional<QByteArray> agentSecret(const QString& uuid, const QString& settingName, const QString& key) {
  return SecretService::lookUpPassword(
      "org.freedesktop.NetworkManager.Connection",
      {{"connection-uuid", uuid}, {"setting-name", settingName}, {"setting-key", key}});
}

std::optional<QByteArray> connectionSecret(const Connection& connection, const QString& settingName,
                                           const QString& key) {
  if (auto secret = agentSecret(connection.uuid(), settingName, key)) return secret;
  const std::optional<QVariantMap> secrets = NetworkManager::secrets(connection, settingName);
  if (!secrets || !secrets->contains(key)) return std::nullopt;
  return secrets->value(key).toString().toUtf8();
}

std::optional<QByteArray> wifiSecret(const QString& ssid) {
  for (const Connection& connection : NetworkManager::connectionsOfType(NetworkManager::kWirelessSetting)) {
    if (connection.settings.value(NetworkManager::kWirelessSetting).value("ssid").toByteArray() !=
        ssid.toUtf8())
      continue;
    const QString keyManagement =
        connection.settings.value(NetworkManager::kWirelessSecuritySetting).value("key-mgmt").toString();
    return connectionSecret(connection, NetworkManager::kWirelessSecuritySetting,
                            keyManagement == "none" ? "wep-key0" : "psk");
  }
  return std::nullopt;
}

std::optional<QByteArray> pppSecret(const QString& uuid, const QString& userName) {
  for (const Connection& connection : NetworkManager::connectionsOfType(NetworkManager::kPPPoESetting))
    if (connection.uuid() == uuid &&
        connection.settings.value(NetworkManager::kPPPoESetting).value("username").toString() == userName)
      return connectionSecret(connection, NetworkManager::kPPPoESetting, "password");
  return std::nullopt;
}

}  // namespace

std::optional<QByteArray> findGenericPassword(const QString& service, const QString& account, QString& failure) {
  std::optional<QByteArray> secret;
  if (service == QLatin1String(kWiFiService))
    secret = wifiSecret(account);
  else if (service.startsWith(QLatin1String(kWiFiServicePrefix)) && account == QLatin1String(kWiFiService))
    secret = wifiSecret(service.mid(int(qstrlen(kWiFiServicePrefix))));
  else
    secret = pppSecret(service, account);
  if (!secret) failure = QStringLiteral("The specified item could not be found in the keychain.");
  return secret;
}

}  // namespace kc::NetworkManagerSecrets
