/*
 * Reads the PPPoE accounts with a temporary adapter and wraps them under "pppoe", the key the page
 * looks up.
 */
#include "backup/KCNetworkPPPoEExporter.h"

#include "adapters/KCPPPoE.h"

namespace kc {

KCNetworkPPPoEExporter::KCNetworkPPPoEExporter() {
  setItem(KCSettingTypeNetworkPPPoE, CreateKCAttributes(3, 1, 0, 0));
}

std::optional<QVariantMap> KCNetworkPPPoEExporter::JSONObject() {
  return JSONObjectWithPayload("pppoe", KCPPPoE().pppoeObject());
}

}  // namespace kc
