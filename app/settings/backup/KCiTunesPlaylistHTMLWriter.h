// The playlists page: each playlist's name as a heading followed by its track names.
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include "backup/KCHTMLWriter.h"

namespace kc {

class KCiTunesPlaylistHTMLWriter : public KCHTMLWriter {
 protected:
  bool buildHTML() override;
};

}  // namespace kc
