// The two listings of a sync root, as sorted sync entries with root-relative paths.
//
// Folders are always kept; a file only when the root's extension list holds "*" or its extension
// (compared in lower case); an empty list keeps folders only.
//
// Neither scan trusts what it lists: a cloud item whose name (or a folder's on its way) is not a
// safe local name is left out, and so is a path two items of one side share (a file and a
// folder, two entries of one name, or names that differ only in their normal form) with
// everything below it; a cloud folder the service cannot list, with its subtree; a local
// symbolic link, FIFO, socket or device is left out and never followed, and so is a first-level
// local item the user cannot write or that belongs to the system. Such a path is left
// alone on both sides: nothing is written, transferred or removed for it, and its recorded state
// is kept until a run syncs it again (leaveAlone()); the user is told of it with its reason
// (leftOutItems()).
// The cloud scan also leaves out what the local scan never sees, hidden items with what they
// hold, so that nothing comes down that the next run would take for a local deletion.
//
// Local paths are in normal form C, whatever the names' spelling on disk; the cloud's are as the
// service spells them, which for names written here is normal form C too.
//
// Thread safety: reentrant; the cloud scan runs on the caller's thread with the given Storage.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "Error.h"
#include "FileAttributeSource.h"
#include "LeftAlonePaths.h"
#include "Storage.h"
#include "SyncEntry.h"
#include "SyncLeftOut.h"

namespace kc {

struct SyncRoot {
  // Absolute, in normal form C: the state file's key, and what listed paths are cut by.
  QString localPath;
  // The same folder as its name is spelled on disk, where files are read and written: differs
  // from localPath when a folder on the way was named in another normal form.
  QString diskPath;
  QString cloudPath;
  QStringList extensions;

  SyncRoot(const QString& local, const QString& cloud, const QStringList& extensionList);
};

bool keepsFile(const QStringList& extensions, const QString& name);

struct Scan {
  QList<SyncEntry> entries;
  // Root-relative paths the run must leave alone on both sides, with everything below them, and
  // why.
  QList<SyncLeftOutItem> leftAlone;
  // Cloud scans: the root-relative paths of the folders that hold hidden items (at any depth).
  QSet<QString> holdingHidden;
  // Set when the listing is not known to be complete: the root must then be left alone, since a
  // missing item could not be told from a deleted one.
  std::optional<Error> error;
};

// The local folder's tree. A missing folder or any failure of the walk is an error.
Scan scanLocal(const SyncRoot& root, const FileAttributeSource& files = FileAttributeSource::system());
// The cloud folder's tree through `storage`, without files whose upload never finished.
Scan scanCloud(Storage& storage, const SyncRoot& root);
// Matches a cloud name in another normal form than C to the local item spelled exactly alike,
// which then goes by the cloud's spelling; a local item of that name spelled otherwise is its
// twin. What a matched folder holds goes by the folder's cloud spelling too, so that what is new
// in it is made and uploaded in the cloud's folder. Then takes out of both scans the entries at or below a
// path either of them leaves alone, under any spelling, and returns those paths: their recorded
// state is kept (settleRoot()).
LeftAlonePaths leaveAlone(const SyncRoot& root, Scan& local, Scan& cloud);
// What the two scans leave alone, for the user: the local scan's by their local path, the cloud
// scan's by their cloud path, each with its reason.
QList<SyncLeftOutItem> leftOutItems(const SyncRoot& root, const Scan& local, const Scan& cloud);

}  // namespace kc
