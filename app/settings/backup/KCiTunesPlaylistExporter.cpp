/*
 * Exports the music playlists: the constructor fixes the item's type and application, and
 * JSONObject() wraps the adapter's playlists under "playlist", the key the page writer requires.
 */
#include "backup/KCiTunesPlaylistExporter.h"

#include "AppLog.h"
#include "adapters/KCApplication.h"
#include "adapters/KCiTunes.h"

namespace kc {

KCiTunesPlaylistExporter::KCiTunesPlaylistExporter() {
  setItem(KCSettingTypeiTunesPlaylist, CreateKCAttributes(3, 0, 0, 0));
  setApplication(QStringLiteral("iTunes"), KCApplication::itunesVersion());
}

std::optional<QVariantMap> KCiTunesPlaylistExporter::JSONObject() {
  KC_LOG("", "%s", "itunes_playlist export");
  return JSONObjectWithPayload("playlist", KCiTunes().playlistObject());
}

}  // namespace kc
