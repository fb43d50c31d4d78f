// The export of the PPPoE accounts with their passwords (setting type 9, attributes 3100, no
// application): export.json {"pppoe": [...], "version": "1.0"} and the PPPoE page. Unreadable
// network preferences give no payload (settings error 5).
//
// Thread safety: as KCExporter.
#pragma once

#include "backup/KCExporter.h"

namespace kc {

class KCNetworkPPPoEExporter : public KCExporter {
 public:
  KCNetworkPPPoEExporter();
  std::optional<QVariantMap> JSONObject() override;
};

}  // namespace kc
