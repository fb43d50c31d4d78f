#include "SyncScan.h"

#include <QFileInfo>
#include <QSet>
#include <mutex>

#include "AppLog.h"
#include "FileManagerUtil.h"
#include "Paths.h"
#include "SyncError.h"
#include "Validator.h"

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

// A link or special file stays where it is run after run: its line is written once a process.
void logSkippedOnce(const QString& path) {
  static std::mutex mutex;
  static QSet<QString> logged;
  std::lock_guard lock(mutex);
  if (logged.contains(path)) return;
  logged.insert(path);
  KC_LOG("", "Skipped:not a regular file or folder[path=%s]", qUtf8Printable(path));
}

// The root-relative path of a cloud item when every name on it is a safe local name.
std::optional<QString> safeRelativePath(const QString& cloudRoot, const CloudEntry& item) {
  if (!item.path.startsWith(cloudRoot + QLatin1Char('/')) || !Validator::isSafeLocalName(item.name))
    return std::nullopt;
  const QString relative = item.path.mid(cloudRoot.size());
  const QList<QStringView> names = QStringView(relative).mid(1).split(QLatin1Char('/'));
  if (names.last() != item.name) return std::nullopt;
  for (const QStringView name : names)
    if (!Validator::isSafeLocalName(name.toString())) return std::nullopt;
  return relative;
}

bool isAtOrBelow(const QString& path, const QString& top) {
  return path.startsWith(top) && (path.size() == top.size() || path[top.size()] == QLatin1Char('/'));
}

void removeLeftAlone(QList<SyncEntry>& entries, const QStringList& leftAlone) {
  entries.removeIf([&](const SyncEntry& entry) {
    for (const QString& top : leftAlone)
      if (isAtOrBelow(entry.path, top)) return true;
    return false;
  });
}

// Paths that more than one entry of the sorted listing holds: which of them a local item stands
// for cannot be told, so none is synced.
QStringList clashingPaths(const QList<SyncEntry>& sorted) {
  QStringList clashes;
  for (qsizetype i = 1; i < sorted.size(); ++i) {
    if (sorted[i].path != sorted[i - 1].path || (!clashes.isEmpty() && clashes.last() == sorted[i].path))
      continue;
    clashes.append(sorted[i].path);
  }
  return clashes;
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
    if (item.isSpecial) {
      logSkippedOnce(item.diskPath);
      scan.leftAlone.append(item.path.mid(root.localPath.size()));
      continue;
    }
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
    const std::optional<QString> relative = safeRelativePath(root.cloudPath, item);
    if (!relative) {
      KC_LOG("", "Skipped:unsafe name[path=%s]", qUtf8Printable(item.path));
      continue;
    }
    if (!item.isDirectory) {
      if (Storage::isUnfinishedUpload(item)) continue;
      if (!keepsFile(root.extensions, item.name)) continue;
    }
    scan.entries.append({*relative,
                         item.name,
                         item.isDirectory,
                         item.isDirectory ? item.modDateAlt : item.modDate,
                         item.size,
                         {}});
  }
  sortEntries(scan.entries);
  scan.leftAlone = clashingPaths(scan.entries);
  for (const QString& clash : scan.leftAlone)
    KC_LOG("", "Skipped:several items of one name[path=%s]", qUtf8Printable(root.cloudPath + clash));
  return scan;
}

void leaveAlone(Scan& local, Scan& cloud) {
  const QStringList leftAlone = local.leftAlone + cloud.leftAlone;
  if (leftAlone.isEmpty()) return;
  removeLeftAlone(local.entries, leftAlone);
  removeLeftAlone(cloud.entries, leftAlone);
}

}  // namespace kc
