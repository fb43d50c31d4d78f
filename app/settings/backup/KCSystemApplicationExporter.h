// The export of the list of installed applications (setting type 10, attributes 1000, no
// application): export.json {"application": [...], "version": "1.0"} and the applications page.
//
// Thread safety: as KCExporter.
#pragma once

#include "backup/KCExporter.h"

namespace kc {

class KCSystemApplicationExporter : public KCExporter {
 public:
  KCSystemApplicationExporter();
  std::optional<QVariantMap> JSONObject() override;
};

}  // namespace kc
