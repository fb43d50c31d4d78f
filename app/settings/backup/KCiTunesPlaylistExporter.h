// The export of the music application's playlists (setting type 14, attributes 3000, application
// "iTunes"): export.json {"playlist": {name: [track, ...]}, "version": "1.0"} and the playlists page.
//
// Thread safety: as KCExporter.
#pragma once

#include "backup/KCExporter.h"

namespace kc {

class KCiTunesPlaylistExporter : public KCExporter {
 public:
  KCiTunesPlaylistExporter();
  std::optional<QVariantMap> JSONObject() override;
};

}  // namespace kc
