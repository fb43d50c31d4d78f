#include "NetworkManagerWiFi.h"

#include <QUuid>

#include "NetworkManager.h"
#include "SystemService.h"

namespace kc {
namespace {

using NetworkManager::Connection;

int securityOf(const Connection& connection) {
  if (!connection.settings.contains(NetworkManager::kWirelessSecuritySetting)) return kCWSecurityNone;
  const QVariantMap security = connection.settings.value(NetworkManager::kWirelessSecuritySetting);
  const QString keyManagement = security.value("key-mgmt").toString();
  const bool wpaOnly = security.value("proto").toStringList() == QStringList{"wpa"};
  if (keyManagement == "none") return kCWSecurityWEP;
  if (keyManagement == "ieee8021x") return kCWSecurityDynamicWEP;
  if (keyManagement == "wpa-psk") return wpaOnly ? kCWSecurityWPAPersonal : kCWSecurityWPA2Personal;
  if (keyManagement == "wpa-eap") return wpaOnly ? kCWSecurityWPAEnterprise : kCWSecurityWPA2Enterprise;
  if (keyManagement == "sae") return kCWSecurityWPA3Personal;
  return kCWSecurityUnknown;
}

std::optional<QVariantMap> securitySettingFor(const WiFiNetworkProfile& profile) {
  switch (profile.security) {
    case kCWSecurityWEP:
      return QVariantMap{{"key-mgmt", "none"}, {"wep-key0", profile.passphrase}, {"wep-key-type", 1u}};
    case kCWSecurityWPAPersonal:
      return QVariantMap{{"key-mgmt", "wpa-psk"}, {"proto", QStringList{"wpa"}}, {"psk", profile.passphrase}};
    case kCWSecurityWPA2Personal:
      return QVariantMap{{"key-mgmt", "wpa-psk"}, {"psk", profile.passphrase}};
    default:
      return std::nullopt;
  }
}

SystemService<WiFiClient>& holder() {
  static SystemService<WiFiClient> service([] { return std::make_shared<NetworkManagerWiFi>(); });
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
    profiles << WiFiNetworkProfile{QString::fromUtf8(ssid), securityOf(connection), {}};
  }
  return profiles;
}

bool NetworkManagerWiFi::addNetworkProfile(const QString&, const WiFiNetworkProfile& profile, Authorization&,
                                           std::optional<Error>& error) {
  const std::optional<QVariantMap> security = securitySettingFor(profile);
  if (!security) {
    error = Error{"NetworkManagerWiFi", 0, QStringLiteral("unsupported security %1").arg(profile.security)};
    return false;
  }
  const NetworkManager::ConnectionSettings settings{
      {"connection",
       {{"id", profile.ssid},
        {"type", NetworkManager::kWirelessSetting},
        {"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)}}},
      {NetworkManager::kWirelessSetting, {{"ssid", profile.ssid.toUtf8()}, {"mode", "infrastructure"}}},
      {NetworkManager::kWirelessSecuritySetting, *security}};
  return NetworkManager::addConnection(settings, error);
}

}  // namespace kc
