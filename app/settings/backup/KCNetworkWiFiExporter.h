// The export of the remembered Wi-Fi networks with their passwords (setting type 8, attributes
// 3100, no application): export.json {"wifi": [...], "version": "1.0"} and the Wi-Fi page.
//
// Thread safety: as KCExporter.
#pragma once

#include "backup/KCExporter.h"

namespace kc {

class KCNetworkWiFiExporter : public KCExporter {
 public:
  KCNetworkWiFiExporter();
  std::optional<QVariantMap> JSONObject() override;
};

}  // namespace kc
