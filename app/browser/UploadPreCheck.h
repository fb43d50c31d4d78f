// What an upload checks before anything moves, and the plan it hands to the transfer. For each
// local path, in order:
// - it must exist (else "[M-00107]Not Found:" and "uploadFileFailMessage");
// - its name and cloud path, and for a folder those of every item of its tree, must pass the
//   Validator (else "%@(%@)" with "invalidFileNameMessage" or "overFilePathLengthMessage"; these
//   refusals show only after the upload has answered);
// - it is matched, ignoring letter case, against a fresh listing of the destination, taken once for
//   the whole upload (not the window's cached children, so an item another device added since
//   counts): a file over a file will be replaced (one question for the whole upload); a folder over
//   a folder is merged into: the merge walk of the two trees refuses a folder against a file at any
//   depth and notes files that would be replaced; a folder against a file is refused ("%@ (%@,%@)"
//   with "notUploadConfirmMessage", the local path first); an unfinished upload of the same name
//   ("upOKFlag" 0) will be deleted just before the item goes up (one question for the whole upload).
//
// Nothing in the cloud is deleted before its replacement has landed: a file of exactly the item's
// name is replaced by the backend's "overwrite" (which restores it when the upload fails); when there
// is none, one whose name differs only in letter case goes to the cloud trash once the item has
// landed. A same-name folder keeps its spelling and its other contents: the item is uploaded into it.
//
// Thread safety: runs on the caller's thread (the main thread: the listings block the window) with
// the storage object of the upload.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "Alerts.h"

namespace kc {

class Storage;

// One local item as the pre-check settled it.
struct UploadItem {
  QString localPath;
  QString name;
  bool isDirectory = false;
  // Where it goes: the destination joined with its name, or the same-name folder it merges into.
  QString cloudPath;
  // An unfinished upload of the same name, deleted for good just before the item goes up.
  QString removeBefore;
  // Finished files whose names differ from the item's only in letter case, when none has exactly its
  // name: to the cloud trash once the item has landed.
  QStringList trashAfter;

  bool operator==(const UploadItem&) const = default;
};

struct UploadPlan {
  QList<UploadItem> items;
  bool overwrite = false;   // a cloud file would be replaced: ask "uploadConfirmMessage"
  bool incomplete = false;  // an unfinished upload would be deleted: ask "uploadIncompleteConfirmMessage"
};

// Either the plan or why the upload stops.
struct UploadPreCheckResult {
  std::optional<UploadPlan> plan;
  // The alert of a stop (none: the stop is silent).
  std::optional<AlertRequest> alert;
  // The alert is a validation refusal: it shows after the upload has answered.
  bool alertAfterReturn = false;
};

UploadPreCheckResult checkUpload(const QStringList& localPaths, const QString& destinationPath,
                                 Storage& storage);

}  // namespace kc
