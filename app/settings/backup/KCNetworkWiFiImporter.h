// Imports Wi-Fi networks (setting type 8): the "wifi" payload of export.json, added to the
// system's networks (KCWiFi.h).
//
// Thread safety: as KCImporter; the import may block while the user is asked for an
// authorization.
#pragma once

#include "backup/KCImporter.h"

namespace kc {

class KCNetworkWiFiImporter : public KCImporter {
 protected:
  bool loadJSONObject() override;
};

}  // namespace kc
