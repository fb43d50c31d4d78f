// The music application of this system: the library file the application keeps in its Mac
// layout, "iTunes Library.xml" (or the older "iTunes Music Library.xml") in Music/iTunes under
// the home folder. It is one source, "Library", whose playlists are the file's "Playlists" in
// order, each track named by the "Name" of its "Track ID" in "Tracks" (a track missing there is
// left out). Without a readable file there are no sources.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include "MusicApplication.h"

namespace kc {

class ITunesLibraryFile : public MusicApplication {
 public:
  // The folder holding the library file; the one under the home folder when null.
  explicit ITunesLibraryFile(QString folder = {});

  QList<MusicSource> sources() override;

 private:
  QString folder_;
};

}  // namespace kc
