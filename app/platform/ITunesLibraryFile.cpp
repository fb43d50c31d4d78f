/*
 * Turns the music library's property list into a single source with its playlists. The first
 * candidate file that parses to a dictionary is used; playlist items are then resolved to names
 * through the track table.
 */
#include "ITunesLibraryFile.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include "Paths.h"
#include "Plist.h"
#include "SystemService.h"

namespace kc {
namespace {

SystemService<MusicApplication>& holder() {
  static SystemService<MusicApplication> service([] { return std::make_shared<ITunesLibraryFile>(); });
  return service;
}

}  // namespace

std::shared_ptr<MusicApplication> MusicApplication::shared() { return holder().get(); }
void MusicApplication::setShared(std::shared_ptr<MusicApplication> application) {
  holder().set(std::move(application));
}

ITunesLibraryFile::ITunesLibraryFile(QString folder) : folder_(std::move(folder)) {}

QList<MusicSource> ITunesLibraryFile::sources() {
  const QDir folder(folder_.isNull() ? QDir(Paths::homeDirectory()).filePath("Music/iTunes") : folder_);
  QVariant library;
  for (const char* name : {"iTunes Library.xml", "iTunes Music Library.xml"}) {
    // A file that exists but does not parse to a dictionary is passed over like a missing one, and
    // the variant is cleared so that its content cannot pass the validity check after the loop.
    const QString file = folder.filePath(QString::fromLatin1(name));
    if (QFileInfo(file).isFile() && (library = Plist::readFile(file)).typeId() == QMetaType::QVariantMap)
      break;
    library = QVariant();
  }
  if (!library.isValid()) return {};

  const QVariantMap tracks = library.toMap().value("Tracks").toMap();
  MusicSource source{QStringLiteral("Library"), {}};
  for (const QVariant& element : library.toMap().value("Playlists").toList()) {
    const QVariantMap playlist = element.toMap();
    MusicPlaylist entry{playlist.value("Name").toString(), {}};
    for (const QVariant& item : playlist.value("Playlist Items").toList()) {
      // "Tracks" is keyed by text, so a numeric id such as 42 is converted to "42" for the
      // look-up.
      const QString id = item.toMap().value("Track ID").toString();
      if (tracks.contains(id)) entry.trackNames << tracks.value(id).toMap().value("Name").toString();
    }
    source.playlists << entry;
  }
  return {source};
}

}  // namespace kc
