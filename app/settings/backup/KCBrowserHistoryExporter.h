// The export of a browser's history (setting type 4, attributes 1000): export.json
// {"history": [...], "version": "1.0"} and the history page.
//
// Thread safety: as KCExporter.
#pragma once

#include "backup/KCBrowserExporter.h"

namespace kc {

class KCBrowserHistoryExporter : public KCBrowserExporter {
 public:
  KCBrowserHistoryExporter();
  std::optional<QVariantMap> JSONObject() override;
};

}  // namespace kc
