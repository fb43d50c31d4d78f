#include "SyncScan.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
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

QString normalFormC(const QString& path) { return path.normalized(QString::NormalizationForm_C); }

SyncLeftOutReason leftOutReason(LeftOutItem::Reason reason) {
  switch (reason) {
    case LeftOutItem::Reason::ReadOnly:
      return SyncLeftOutReason::ReadOnly;
    case LeftOutItem::Reason::SystemOwned:
      return SyncLeftOutReason::SystemOwned;
    case LeftOutItem::Reason::Unreadable:
      break;
  }
  return SyncLeftOutReason::Unreadable;
}

// The root-relative path of a cloud item the sync takes: every name on it is a safe local name
// (else logged) and none is hidden. The local scan never sees a hidden item, so one that came
// down would look deleted locally in the next run. The folders above a hidden item go to
// `holdingHidden`.
std::optional<QString> syncedRelativePath(const QString& cloudRoot, const CloudEntry& item,
                                          QSet<QString>& holdingHidden) {
  const auto unsafe = [&item] {
    KC_LOG("", "Skipped:unsafe name[path=%s]", qUtf8Printable(item.path));
    return std::nullopt;
  };
  if (!item.path.startsWith(cloudRoot + QLatin1Char('/')) || !Validator::isSafeLocalName(item.name))
    return unsafe();
  const QString relative = item.path.mid(cloudRoot.size());
  const QList<QStringView> names = QStringView(relative).mid(1).split(QLatin1Char('/'));
  if (names.last() != item.name) return unsafe();
  for (const QStringView name : names)
    if (!Validator::isSafeLocalName(name.toString())) return unsafe();
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (!Util::isHiddenName(names[i].toString())) continue;
    qsizetype end = 0;
    for (qsizetype folder = 0; folder < i; ++folder) {
      end += 1 + names[folder].size();
      holdingHidden.insert(relative.left(end));
    }
    return std::nullopt;
  }
  return relative;
}

void removeLeftAlone(QList<SyncEntry>& entries, const LeftAlonePaths& leftAlone) {
  entries.removeIf([&](const SyncEntry& entry) { return leftAlone.covers(entry.path); });
}

// Paths that more than one entry of the sorted listing holds: which of them a local item stands
// for cannot be told, so none is synced. Logged with the side's folder. Locally only names that
// differ in their normal form come to one path.
QList<SyncLeftOutItem> clashingPaths(const QList<SyncEntry>& sorted, const QString& folder,
                                     SyncLeftOutReason reason) {
  QList<SyncLeftOutItem> clashes;
  for (qsizetype i = 1; i < sorted.size(); ++i) {
    if (sorted[i].path != sorted[i - 1].path || (!clashes.isEmpty() && clashes.last().path == sorted[i].path))
      continue;
    clashes.append({sorted[i].path, reason});
    KC_LOG("", "Skipped:several items of one name[path=%s]", qUtf8Printable(folder + sorted[i].path));
  }
  return clashes;
}

void logTwins(const QString& folder, const QString& path) {
  KC_LOG("", "Skipped:names that differ only in their normal form[path=%s]", qUtf8Printable(folder + path));
}

bool holdsPath(const QList<SyncEntry>& sorted, const QString& path) {
  const auto it =
      std::lower_bound(sorted.cbegin(), sorted.cend(), path,
                       [](const SyncEntry& entry, const QString& p) { return entry.path.compare(p) < 0; });
  return it != sorted.cend() && it->path == path;
}

// The sorted cloud listing's names that differ from another of its names only in their normal
// form (the service keeps both; one disk would hold one), in normal form C. Most listings hold
// only names in normal form C and cost one check per entry.
QList<SyncLeftOutItem> normalFormTwins(const QList<SyncEntry>& sorted, const QString& folder) {
  QHash<QString, int> otherSpellings;
  for (const SyncEntry& entry : sorted) {
    const QString composed = normalFormC(entry.path);
    if (composed != entry.path) ++otherSpellings[composed];
  }
  QList<SyncLeftOutItem> twins;
  for (auto it = otherSpellings.cbegin(); it != otherSpellings.cend(); ++it) {
    if (it.value() < 2 && !holdsPath(sorted, it.key())) continue;
    twins.append({it.key(), SyncLeftOutReason::NormalFormTwin});
    logTwins(folder, it.key());
  }
  return twins;
}

// The cloud spelling of the nearest folder above `path` (in normal form C) that took one; the
// folder's path in normal form C goes to `folder`.
std::optional<QString> matchedFolderAbove(const QString& path, const QHash<QString, QString>& matchedFolders,
                                          QString& folder) {
  for (qsizetype slash = path.lastIndexOf(QLatin1Char('/')); slash > 0;
       slash = path.lastIndexOf(QLatin1Char('/'), slash - 1)) {
    folder = path.left(slash);
    if (const auto spelling = matchedFolders.constFind(folder); spelling != matchedFolders.cend())
      return *spelling;
  }
  return std::nullopt;
}

// A cloud name in another normal form than C is not one this program wrote: it stands for the
// local item spelled exactly alike on disk, which then takes the cloud's spelling as its path
// (a download made it so). Beside a local item spelled otherwise it is its twin: both are left
// alone. A folder's cloud spelling carries to everything below it that the cloud does not hold
// yet, so that it is made and uploaded in the folder the cloud has, not beside it.
void matchSpellings(const SyncRoot& root, QList<SyncEntry>& local, Scan& cloud) {
  QHash<QString, QString> spellings;
  for (const SyncEntry& entry : cloud.entries)
    if (const QString composed = normalFormC(entry.path); composed != entry.path)
      spellings.insert(composed, entry.path);
  if (spellings.isEmpty()) return;
  // Sorted by path, a folder comes before what it holds.
  QHash<QString, QString> matchedFolders;
  for (SyncEntry& entry : local) {
    const QString composed = entry.path;
    if (const auto spelling = spellings.constFind(composed); spelling != spellings.cend()) {
      // The folders above were matched or left alone before: the item's own name decides. A name
      // in normal form C under a folder spelled otherwise is one this program wrote.
      const QString cloudName = spelling->section(QLatin1Char('/'), -1);
      if (entry.diskPath.section(QLatin1Char('/'), -1) == cloudName || cloudName == normalFormC(cloudName)) {
        entry.path = *spelling;
        entry.name = cloudName;
      } else {
        cloud.leftAlone.append({entry.path, SyncLeftOutReason::NormalFormTwin});
        logTwins(root.cloudPath, entry.path);
      }
    } else {
      QString folder;
      if (const std::optional<QString> above = matchedFolderAbove(composed, matchedFolders, folder))
        entry.path = *above + composed.mid(folder.size());
    }
    if (entry.isDirectory && entry.path != composed) matchedFolders.insert(composed, entry.path);
  }
  sortEntries(local);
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
  QList<LeftOutItem> leftOut;
  const QList<ListingEntry> listed =
      Util::listOfDirectoryAtPathForSync(root.diskPath, error, files, &leftOut);
  if (error) {
    scan.error = error;
    return scan;
  }
  // A read-only or system item is still there: its cloud copy must not go as if it were deleted.
  for (const LeftOutItem& item : leftOut)
    scan.leftAlone.append({normalFormC(QLatin1Char('/') + item.name), leftOutReason(item.reason)});
  scan.entries.reserve(listed.size());
  const bool sameSpelling = root.diskPath == root.localPath;
  for (const ListingEntry& item : listed) {
    if (item.isSpecial) {
      logSkippedOnce(item.diskPath);
      scan.leftAlone.append({item.path.mid(root.localPath.size()), SyncLeftOutReason::LinkOrSpecialFile});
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
  scan.leftAlone += clashingPaths(scan.entries, root.localPath, SyncLeftOutReason::NormalFormTwin);
  return scan;
}

Scan scanCloud(Storage& storage, const SyncRoot& root) {
  Scan scan;
  QStringList unlisted;
  const QList<CloudEntry> listed = storage.getListAll(root.cloudPath, &unlisted);
  if ((scan.error = storage.error())) return scan;
  for (const QString& folder : unlisted)
    if (folder.startsWith(root.cloudPath + QLatin1Char('/')))
      scan.leftAlone.append({folder.mid(root.cloudPath.size()), SyncLeftOutReason::NotListed});
  scan.entries.reserve(listed.size());
  for (const CloudEntry& item : listed) {
    const std::optional<QString> relative = syncedRelativePath(root.cloudPath, item, scan.holdingHidden);
    if (!relative) continue;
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
  scan.leftAlone += clashingPaths(scan.entries, root.cloudPath, SyncLeftOutReason::NameClash);
  scan.leftAlone += normalFormTwins(scan.entries, root.cloudPath);
  return scan;
}

LeftAlonePaths leaveAlone(const SyncRoot& root, Scan& local, Scan& cloud) {
  matchSpellings(root, local.entries, cloud);
  LeftAlonePaths leftAlone;
  for (const Scan* scan : {&local, &cloud})
    for (const SyncLeftOutItem& item : scan->leftAlone) leftAlone.add(item.path);
  if (leftAlone.isEmpty()) return leftAlone;
  removeLeftAlone(local.entries, leftAlone);
  removeLeftAlone(cloud.entries, leftAlone);
  return leftAlone;
}

QList<SyncLeftOutItem> leftOutItems(const SyncRoot& root, const Scan& local, const Scan& cloud) {
  QList<SyncLeftOutItem> items;
  items.reserve(local.leftAlone.size() + cloud.leftAlone.size());
  for (const SyncLeftOutItem& item : local.leftAlone) items.append({root.localPath + item.path, item.reason});
  for (const SyncLeftOutItem& item : cloud.leftAlone) items.append({root.cloudPath + item.path, item.reason});
  return items;
}

}  // namespace kc
