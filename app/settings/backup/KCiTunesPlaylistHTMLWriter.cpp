/*
 * Builds the playlists page as one definition list, each map key a heading with its tracks below.
 * The map sorts by key, so playlists appear in name order. Without "playlist" in the object no
 * page is built.
 */
#include "backup/KCiTunesPlaylistHTMLWriter.h"

namespace kc {

bool KCiTunesPlaylistHTMLWriter::buildHTML() {
  if (!containsPayloadKey(QStringLiteral("playlist"))) return false;
  const QVariantMap playlists = object().value(QStringLiteral("playlist")).toMap();
  QString body = QStringLiteral("<dl>\n");
  for (auto it = playlists.cbegin(); it != playlists.cend(); ++it) {
    body += QStringLiteral("<dt class=\"ui-state-default\">%1</dt>\n").arg(escaped(it.key()));
    for (const QVariant& track : it.value().toList())
      body += QStringLiteral("<dd>%1</dd>\n").arg(escaped(track));
  }
  body += QStringLiteral("</dl>\n");
  setPageHeading("KCSettingTypeiTunesPlaylist");
  setBody(body);
  return KCHTMLWriter::buildHTML();
}

}  // namespace kc
