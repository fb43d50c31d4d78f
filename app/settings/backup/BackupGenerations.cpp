/*
 * Deletes old backups from the cloud by comparing time-stamped folder names with the run being
 * uploaded. Pruning lists the runs, picks those beyond the kept number, downloads each one's
 * route, removes the items it lists and last the run folder itself. Mail is thinned separately, by
 * the dates of its own item folders. The helpers return false after reporting, and callers pass
 * that on at once, so one failure is reported once.
 */
#include "backup/BackupGenerations.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "AppLog.h"
#include "FileManagerUtil.h"
#include "Storage.h"
#include "backup/BackupCloudEntries.h"
#include "core/KCConstants.h"

namespace kc {
namespace {

// The dated entries without those dated later than now: a clock that was once ahead wrote them,
// and counting them would make every new run look old.
QList<DatedCloudEntry> withoutFutureDates(const QList<DatedCloudEntry>& entries) {
  // Taken once, so that all entries are measured against the same moment.
  const QDateTime now = QDateTime::currentDateTime();
  QList<DatedCloudEntry> kept;
  for (const DatedCloudEntry& entry : entries) {
    if (entry.date > now)
      KC_LOG("", "kept, dated in the future:%s", qUtf8Printable(entry.entry.path));
    else
      kept << entry;
  }
  return kept;
}

}  // namespace

BackupGenerations::BackupGenerations(Storage& storage, QString cloudDevice, QString currentRun,
                                     std::function<bool()> cancelled,
                                     std::function<void(const QString&)> report)
    : storage_(storage),
      cloudDevice_(std::move(cloudDevice)),
      currentRun_(std::move(currentRun)),
      cancelled_(std::move(cancelled)),
      report_(std::move(report)) {}

// Reads the storage's current error without checking it, so it must be called only while an error
// is set and before another storage call. Returning false lets callers report and leave in one
// statement.
bool BackupGenerations::fail(const char* what) {
  KC_LOG("", "Failed:Storage::%s[%s]", what, qUtf8Printable(storage_.error()->description));
  report_(kDeleteErrorKey);
  return false;
}

bool BackupGenerations::listFolder(const QString& path, QList<CloudEntry>& entries) {
  storage_.mkdir(path, {});
  if (storage_.error()) return fail("mkdir");
  entries = storage_.getList(path);
  if (storage_.error()) return fail("getList");
  return true;
}

// The underscore keeps a longer name from matching by chance: for a run "X_a", "X_a_1" belongs to
// it and "X_ab" does not.
bool BackupGenerations::ofCurrentRun(const QString& name) const {
  return name == currentRun_ || name.startsWith(currentRun_ + u'_');
}

bool BackupGenerations::remove(const QString& path) {
  storage_.remove(path, true);
  return storage_.error() ? fail("remove:shred:") : true;
}

// Compares the route with fresh listings and asks only for the removal of names still there, so
// repeating it after a partial removal does no harm.
bool BackupGenerations::removeRouteItems(const KCRouteFile::Route& route, const QStringList& keptKeys) {
  const QString importFolder = cloudDevice_ + "/" + kKCImportDirectoryName;
  QList<CloudEntry> typeFolders;
  if (!listFolder(importFolder, typeFolders)) return false;
  QSet<QString> existingTypeFolders;
  for (const CloudEntry& entry : typeFolders) existingTypeFolders.insert(entry.name);

  for (auto it = route.begin(); it != route.end(); ++it) {
    if (keptKeys.contains(it.key()) || it.value().isEmpty() || !existingTypeFolders.contains(it.key()))
      continue;
    const QString typeFolder = importFolder + "/" + it.key();
    QSet<QString> existing;
    // The error is checked after the loop; a failed listing must not pass for an empty folder, or
    // its items would be taken as gone.
    for (const CloudEntry& entry : storage_.getList(typeFolder)) existing.insert(entry.name);
    if (storage_.error()) return fail("getList");
    for (const QString& name : it.value()) {
      if (existing.contains(name) && !remove(typeFolder + "/" + name)) return false;
    }
  }
  return true;
}

bool BackupGenerations::removeRunFolder(const QString& runFolderName) {
  const QString restoreFolder = cloudDevice_ + "/" + kKCRestoreDirectoryName;
  QList<CloudEntry> runs;
  if (!listFolder(restoreFolder, runs)) return false;
  const bool exists = std::any_of(runs.begin(), runs.end(), [&runFolderName](const CloudEntry& run) {
    return run.name == runFolderName;
  });
  // A folder that isn't there counts as success.
  return !exists || remove(restoreFolder + "/" + runFolderName);
}

bool BackupGenerations::pruneRuns() {
  KC_LOG("", "[delete backup data]");
  QList<CloudEntry> listing;
  if (!listFolder(cloudDevice_ + "/" + kKCRestoreDirectoryName, listing)) return false;
  const QList<DatedCloudEntry> runs = withoutFutureDates(datedFoldersNewestFirst(listing));
  const QString currentKind = currentRun_.section(u'_', 1, 1);
  for (const auto& [kind, kept] : {std::pair{QStringLiteral("a"), kKeptAutomaticRuns},
                                   std::pair{QStringLiteral("m"), kKeptManualRuns}}) {
    // The current run takes the first place of its kind. During an automatic run the count starts
    // at 1, so seven older automatic runs reach 8 and stay, and the next makes 9 and is pruned.
    // During a manual run each older manual run is pruned.
    int count = currentKind == kind ? 1 : 0;
    for (const DatedCloudEntry& run : runs) {
      // The order of the tests matters: the count rises only for runs of this kind other than the
      // current one, which is counted already.
      if (run.kind != kind || ofCurrentRun(run.entry.name) || ++count <= kept) continue;
      if (!pruneRun(run.entry.name)) return false;
    }
  }
  return true;
}

bool BackupGenerations::pruneRun(const QString& runFolderName) {
  // Only its route.json is read; the downloaded copy goes again whatever happens.
  const QString download = Util::temporaryFile();
  storage_.downloadFromCloudPath(cloudDevice_ + "/" + kKCRestoreDirectoryName + "/" + runFolderName, download,
                                 {}, 0, true, {});
  // Copied before the route is read and the download deleted, so both later branches judge the
  // download alone.
  const std::optional<Error> downloadError = storage_.error();
  const Result<KCRouteFile::Route> route = downloadError
                                               ? Result<KCRouteFile::Route>(*downloadError)
                                               : KCRouteFile::read(QDir(download).filePath(kKCRouteFileName));
  QDir(download).removeRecursively();

  if (downloadError) {
    KC_LOG("", "Failed:Storage::downloadFromCloudPath:toLocalPath:modDate:fileSize:isDirectory:callback:[%s]",
           qUtf8Printable(downloadError->description));
    report_(kDeleteErrorKey);
    return false;
  }
  if (!route) {
    KC_LOG("", "skipped run without a readable route:%s[%s]", qUtf8Printable(runFolderName),
           qUtf8Printable(route.error()->description));
    // Reported as success so that pruneRuns() goes on to the next run.
    return true;
  }
  // The items go first, because the run folder holds the route that lists them. If an item can't
  // be removed, the folder stays and a later pruning can try again.
  return removeRouteItems(*route, {"itunes", "mail"}) && removeRunFolder(runFolderName);
}

bool BackupGenerations::keepNewestMail() {
  const QString mailFolder = cloudDevice_ + "/" + kKCImportDirectoryName + "/mail";
  if (cancelled_()) {
    KC_LOG("", "canceled");
    return false;
  }
  QList<CloudEntry> listing;
  if (!listFolder(mailFolder, listing)) return false;
  const QList<DatedCloudEntry> items = withoutFutureDates(datedFoldersNewestFirst(listing));
  for (const DatedCloudEntry& item : items) {
    if (cancelled_()) {
      KC_LOG("", "canceled");
      return false;
    }
    // Compares dates, not positions, so several items sharing the newest time stamp all stay. The
    // list is sorted newest first, and inside the loop it has a first element.
    if (item.date == items.first().date || ofCurrentRun(item.entry.name)) continue;
    if (!remove(item.entry.path)) return false;
  }
  return true;
}

}  // namespace kc
