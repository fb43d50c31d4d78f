/*
 * Fetches the "wifi" payload and loads it through the adapter; without a payload the adapter is
 * not called.
 */
#include "backup/KCNetworkWiFiImporter.h"

#include "AppLog.h"
#include "adapters/KCWiFi.h"

namespace kc {

bool KCNetworkWiFiImporter::loadJSONObject() {
  KC_LOG("", "network_wifi import");
  const std::optional<QVariant> payload = payloadForKey(QStringLiteral("wifi"));
  return payload && KCWiFi().loadWifiObject(*payload);
}

}  // namespace kc
