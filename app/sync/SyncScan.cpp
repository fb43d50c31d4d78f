#include "SyncScan.h"

#include <QFileInfo>

#include "FileManagerUtil.h"
#include "Paths.h"
#include "SyncError.h"

namespace kc {

SyncRoot::SyncRoot(const QString& local, const QString& cloud, const QStringList& extensionList)
    : localPath(local.normalized(QString::NormalizationForm_C)),
      diskPath(Paths::resolveNormalizationForm(local)),
      cloudPath(cloud),
      extensions(extensionList) {}

bool keepsFile(const QStringList& extensions, const QString& name) {
  if (extensions.contains(QLatin1String("*"))) return true;
  const qsizetype dot = name.lastIndexOf('.');
  const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
  for (const QString& listed : extensions) {
    if (listed.toLower() == extension) return true;
  }
  return false;
}

namespace {

// `diskPath` is the root-relative path as spelled on disk, for local items.
SyncEntry entryUnder(const QString& rootPath, const QString& fullPath, const QString& name, bool isDirectory,
                     const QDateTime& modDate, quint64 size, const QString& diskPath) {
  return {fullPath.mid(rootPath.size()), name, isDirectory, modDate, size, diskPath};
}

}  // namespace

Scan scanLocal(const SyncRoot& root, const FileAttributeSource& files) {
  Scan scan;
  if (!QFileInfo(root.diskPath).isDir()) {
    scan.error = Error{SyncDomain::kSync, SyncCode::kLocalFolderMissing,
                       QStringLiteral("No folder at %1").arg(root.localPath)};
    return scan;
  }
  std::optional<Error> error;
  const QList<ListingEntry> listed = Util::listOfDirectoryAtPathForSync(root.diskPath, error, files);
  if (error) {
    scan.error = error;
    return scan;
  }
  scan.entries.reserve(listed.size());
  const bool sameSpelling = root.diskPath == root.localPath;
  for (const ListingEntry& item : listed) {
    if (!item.isDirectory && !keepsFile(root.extensions, item.name)) continue;
    SyncEntry& entry =
        scan.entries.emplace_back(entryUnder(root.localPath, item.path, item.name, item.isDirectory,
                                             item.modDate, item.isDirectory ? 0 : item.size, {}));
    // Mostly both spell the name alike: the one text is shared rather than cut out again.
    entry.diskPath =
        sameSpelling && item.diskPath == item.path ? entry.path : item.diskPath.mid(root.diskPath.size());
  }
  sortEntries(scan.entries);
  return scan;
}

Scan scanCloud(Storage& storage, const SyncRoot& root) {
  Scan scan;
  const QList<CloudEntry> listed = storage.getListAll(root.cloudPath);
  if ((scan.error = storage.error())) return scan;
  scan.entries.reserve(listed.size());
  for (const CloudEntry& item : listed) {
    if (!item.isDirectory) {
      if (Storage::isUnfinishedUpload(item)) continue;
      if (!keepsFile(root.extensions, item.name)) continue;
    }
    scan.entries.append(entryUnder(root.cloudPath, item.path, item.name, item.isDirectory,
                                   item.isDirectory ? item.modDateAlt : item.modDate, item.size, {}));
  }
  sortEntries(scan.entries);
  return scan;
}

}  // namespace kc
