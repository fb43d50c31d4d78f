// The music application's library as its scripting interface shows it: sources, each with
// playlists of named tracks.
//
// This system has no such application; the system's implementation reads the library file
// that the application keeps in its Mac layout under the home folder (ITunesLibraryFile.h), and
// shows no sources when there is none.
//
// Thread safety: shared() and setShared() are thread-safe; implementations must be callable
// from any thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace kc {

struct MusicPlaylist {
  QString name;
  QStringList trackNames;  // in the playlist's order
};

struct MusicSource {
  QString name;
  QList<MusicPlaylist> playlists;
};

class MusicApplication {
 public:
  virtual ~MusicApplication() = default;

  virtual QList<MusicSource> sources() = 0;

  static std::shared_ptr<MusicApplication> shared();
  // Installs an application; nullptr goes back to the system's.
  static void setShared(std::shared_ptr<MusicApplication> application);
};

}  // namespace kc
