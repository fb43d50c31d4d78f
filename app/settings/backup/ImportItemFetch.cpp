/*
 * Matches the importer's file list against a single listing of the cloud folder, and turns to the
 * disk only when each match and the sum of their sizes have passed. The storage object reports
 * through error(), so that is read after the listing and after each download, and the first error
 * ends the fetch.
 */
#include "backup/ImportItemFetch.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

#include "Storage.h"

namespace kc::ImportItemFetch {
namespace {

Error refusal(Code code, const QString& reason) {
  return Error{QString::fromLatin1(kErrorDomain), code, reason};
}

}  // namespace

std::optional<Error> fetch(Storage& storage, const QString& itemPath, const QString& localFolder,
                           const QList<KCImporterFile>& files, quint64 availableBytes) {
  const QList<CloudEntry> entries = storage.getList(itemPath);
  if (std::optional<Error> error = storage.error()) return error;

  QList<CloudEntry> wanted;
  quint64 total = 0;
  for (const KCImporterFile& file : files) {
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&file](const CloudEntry& listed) { return listed.name == file.name; });
    if (entry == entries.end()) continue;
    if (entry->isDirectory) return refusal(kImportItemTooLarge, file.name + QStringLiteral(" is a folder"));
    if (entry->size > file.maxBytes)
      return refusal(
          kImportItemTooLarge,
          QStringLiteral("%1 of %2 bytes, more than %3").arg(file.name).arg(entry->size).arg(file.maxBytes));
    wanted << *entry;
    total += entry->size;
  }
  // An exact fit passes: with 3015 bytes to fetch, 3015 free is enough and 3014 is refused.
  if (total > availableBytes)
    return refusal(kImportItemNoSpace, QStringLiteral("%1 bytes to fetch, %2 bytes free in %3")
                                           .arg(total)
                                           .arg(availableBytes)
                                           .arg(QFileInfo(localFolder).path()));

  // mkdir() makes one level and fails on a folder that exists, so the parent must be there and
  // localFolder must not.
  if (!QDir().mkdir(localFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
    return refusal(kImportItemNoFolder, QStringLiteral("cannot make ") + localFolder);
  for (const CloudEntry& entry : wanted) {
    storage.downloadFromCloudPath(entry.path, QDir(localFolder).filePath(entry.name), QDateTime(), entry.size,
                                  false, {});
    if (std::optional<Error> error = storage.error()) return error;
  }
  return std::nullopt;
}

quint64 availableBytes(const QString& folder) {
  QString existing = folder;
  // Climbs to the nearest existing parent; the second condition ends the loop at "/" or ".", which
  // are their own parents.
  while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing)
    existing = QFileInfo(existing).path();
  const QStorageInfo volume(existing);
  // bytesAvailable() is signed and gives -1 for an invalid volume, which as quint64 would pass for
  // enormous free space.
  return volume.isValid() && volume.bytesAvailable() > 0 ? quint64(volume.bytesAvailable()) : 0;
}

}  // namespace kc::ImportItemFetch
