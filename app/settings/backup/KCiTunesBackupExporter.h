// The export of the device backups in the iTunes folder (setting type 13, attributes 1000,
// application "iTunes"): export.json {"backup": [...], "version": "1.0"} and a page per backup.
//
// Thread safety: as KCExporter.
#pragma once

#include "backup/KCExporter.h"

namespace kc {

class KCiTunesBackupExporter : public KCExporter {
 public:
  KCiTunesBackupExporter();
  std::optional<QVariantMap> JSONObject() override;
};

}  // namespace kc
