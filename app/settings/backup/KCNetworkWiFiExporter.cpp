#include "backup/KCNetworkWiFiExporter.h"

#include "adapters/KCWiFi.h"

namespace kc {

KCNetworkWiFiExporter::KCNetworkWiFiExporter() {
  setItem(KCSettingTypeNetworkWiFi, CreateKCAttributes(3, 1, 0, 0));
}

std::optional<QVariantMap> KCNetworkWiFiExporter::JSONObject() {
  return JSONObjectWithPayload("wifi", KCWiFi().wifiObject());
}

}  // namespace kc
