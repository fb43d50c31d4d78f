#include "NetworkManagerWiFi.h"

#include <QUuid>

#include "NetworkManager.h"
#include "SystemService.h"

namespace kc {
namespace {

using NetworkManager::Connection;

SystemService<WiFiClient>& holder() {
  static SystemService<WiFiClient> service([]() -> std::shared_ptr<WiFiClient> {
    if (!NetworkManager::answers()) return nullptr;
    return std::make_shared<NetworkManagerWiFi>();
  });
  return service;
}

}  // namespace

std::shared_ptr<WiFiClient> WiFiClient::shared() { return holder().get(); }
void WiFiClient::setShared(std::shared_ptr<WiFiClient> client) { holder().set(std::move(client)); }

QStringList NetworkManagerWiFi::interfaceNames() { return NetworkManager::wifiInterfaceNames(); }
QStringList NetworkManagerWiFi::supportedInterfaces() { return NetworkManager::wifiInterfaceNames(); }
bool NetworkManagerWiFi::hasInterface(const QString& interfaceName) {
  return NetworkManager::wifiInterfaceNames().contains(interfaceName);
}

std::optional<QList<WiFiNetworkProfile>> NetworkManagerWiFi::networkProfiles(const QString& interfaceName) {
  if (!hasInterface(interfaceName)) return std::nullopt;
  QList<WiFiNetworkProfile> profiles;
  for (const Connection& connection : NetworkManager::connectionsOfType(NetworkManager::kWirelessSetting)) {
    const QString boundTo = connection.settings.value("connection").value("interface-name").toString();
    if (!boundTo.isEmpty() && boundTo != interfaceName) continue;
    const QByteArray ssid =
        connection.settings.value(NetworkManager::kWirelessSetting).value("ssid").toByteArray();
    profiles << WiFiNetworkProfile{QString::fromUtf8(ssid), securityOf(connection.settings), {}};
  }
  return profiles;
}

int NetworkManagerWiFi::securityOf(const NetworkManager::ConnectionSettings& settings) {
  if (!settings.contains(NetworkManager::kWirelessSecuritySetting)) return kCWSecurityNone;
  const QVariantMap security = settings.value(NetworkManager::kWirelessSecuritySetting);
  const QString keyManagement = security.value("key-mgmt").toString();
  const bool wpaOnly = security.value("proto").toStringList() == QStringList{"wpa"};
  if (keyManagement == "none") return kCWSecurityWEP;
  if (keyManagement == "ieee8021x") return kCWSecurityDynamicWEP;
  if (keyManagement == "wpa-psk") return wpaOnly ? kCWSecurityWPAPersonal : kCWSecurityWPA2Personal;
  if (keyManagement == "wpa-eap") return wpaOnly ? kCWSecurityWPAEnterprise : kCWSecurityWPA2Enterprise;
  if (keyManagement == "sae") return kCWSecurityWPA3Personal;
  return kCWSecurityUnknown;
}

std::optional<NetworkManager::ConnectionSettings> NetworkManagerWiFi::connectionFor(
    const WiFiNetworkProfile& profile, const QString& uuid) {
  QVariantMap security;
  switch (profile.security) {
    case kCWSecurityWEP:
      security = {{"key-mgmt", "none"}, {"wep-key0", profile.passphrase}, {"wep-key-type", 1u}};
      break;
    case kCWSecurityWPAPersonal:
      security = {{"key-mgmt", "wpa-psk"}, {"proto", QStringList{"wpa"}}, {"psk", profile.passphrase}};
      break;
    case kCWSecurityWPA2Personal:
      security = {{"key-mgmt", "wpa-psk"}, {"psk", profile.passphrase}};
      break;
    default:
      return std::nullopt;
  }
  return NetworkManager::ConnectionSettings{
      {"connection", {{"id", profile.ssid}, {"type", NetworkManager::kWirelessSetting}, {"uuid", uuid}}},
      {NetworkManager::kWirelessSetting, {{"ssid", profile.ssid.toUtf8()}, {"mode", "infrastructure"}}},
      {NetworkManager::kWirelessSecuritySetting, security}};
}

bool NetworkManagerWiFi::addNetworkProfile(const QString&, const WiFiNetworkProfile& profile, Authorization&,
                                           std::optional<Error>& error) {
  const auto settings = connectionFor(profile, QUuid::createUuid().toString(QUuid::WithoutBraces));
  if (!settings) {
    error = Error{"NetworkManagerWiFi", 0, QStringLiteral("unsupported security %1").arg(profile.security)};
    return false;
  }
  return NetworkManager::addConnection(*settings, error);
}

}  // namespace kc
