// The export of a browser's bookmark tree (setting type 2, attributes 1100): export.json
// {"bookmarks": [...], "version": "1.0"} and the bookmarks page.
//
// Thread safety: as KCExporter.
#pragma once

#include "backup/KCBrowserExporter.h"

namespace kc {

class KCBrowserBookmarkExporter : public KCBrowserExporter {
 public:
  KCBrowserBookmarkExporter();
  std::optional<QVariantMap> JSONObject() override;
};

}  // namespace kc
