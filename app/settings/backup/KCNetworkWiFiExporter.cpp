/*
 * Wraps the Wi-Fi adapter's networks as the "wifi" payload.
 */
#include "backup/KCNetworkWiFiExporter.h"

#include "adapters/KCWiFi.h"

namespace kc {

KCNetworkWiFiExporter::KCNetworkWiFiExporter() {
  setItem(KCSettingTypeNetworkWiFi, CreateKCAttributes(3, 1, 0, 0));
}

std::optional<QVariantMap> KCNetworkWiFiExporter::JSONObject() {
  KCWiFi::Services services;
  // Tells the adapter whether this run is an automatic backup, before it reads anything.
  services.automaticBackup = run()->autoFlag();
  return JSONObjectWithPayload("wifi", KCWiFi(services).wifiObject());
}

}  // namespace kc
