/*
 * Turns picked local paths into either an upload plan or the single alert that stops the whole
 * upload, and only reads the cloud while doing so. checkUpload settles the items in order: each
 * must exist, then pass refusalOf or refusalOfFolder, and only then is matched with the
 * destination's entries. DestinationListing fetches those entries for the first item that gets so
 * far and shares them with the later ones, while mergeTrees lists a same-name cloud folder in
 * full. The first stop ends the loop and drops the items already planned.
 */
#include "UploadPreCheck.h"

#include <QFileInfo>

#include "AppLog.h"
#include "FileManagerUtil.h"
#include "FormattedAlert.h"
#include "Storage.h"
#include "StringUtil.h"
#include "TreeMerge.h"
#include "Validator.h"

namespace kc {
namespace {

// The first "%@" takes the message's text and the other two the paths, so the order of the
// arguments matters.
AlertRequest clashAlert(const QString& localPath, const QString& cloudPath) {
  return formattedAlertRequest(QStringLiteral("confirmDialogTitle"), QStringLiteral("%@ (%@,%@)"),
                               QStringLiteral("notUploadConfirmMessage"), {localPath, cloudPath},
                               QStringLiteral("ok"));
}

AlertRequest refusalAlert(const QString& messageKey, const QString& detail) {
  return formattedAlertRequest(QStringLiteral("errorDialogTitle"), QStringLiteral("%@(%@)"), messageKey,
                               {detail}, QStringLiteral("ok"));
}

AlertRequest uploadFailAlert() {
  AlertRequest request;
  request.titleKey = QStringLiteral("errorDialogTitle");
  request.messageKey = QStringLiteral("uploadFileFailMessage");
  request.defaultButtonKey = QStringLiteral("ok");
  return request;
}

// The empty plan is what marks a stop. Only the Validator's refusals pass afterReturn as true.
UploadPreCheckResult stop(AlertRequest alert, bool afterReturn = false) {
  return UploadPreCheckResult{std::nullopt, std::move(alert), afterReturn};
}

// A picked folder may come as "/x/demo/": its items join below "/x/demo", not "/x/demo/".
QString withoutTrailingSlashes(const QString& path) {
  // The size test keeps "/" itself whole; "/x/demo//" loses both slashes. Untrimmed, lastComponent
  // would give an empty name.
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith(u'/')) trimmed.chop(1);
  return trimmed;
}

QString lastComponent(const QString& path) { return path.section(u'/', -1); }

// Both sides are composed first, so an accented letter stored as one code point equals the same
// letter stored as a base letter plus an accent.
bool sameNameIgnoringCase(const QString& a, const QString& b) {
  return QString::compare(Util::normalizationFormC(a), Util::normalizationFormC(b), Qt::CaseInsensitive) == 0;
}

bool sameName(const QString& a, const QString& b) {
  return Util::normalizationFormC(a) == Util::normalizationFormC(b);
}

// The Validator's refusal of an item's name or cloud path, with the detail each one shows.
std::optional<AlertRequest> refusalOf(const QString& name, const QString& nameDetail,
                                      const QString& cloudPath, const QString& pathDetail) {
  // Zero means accepted. The name goes first, so an item that fails both checks shows the name's
  // refusal.
  if (Validator::validateFileName(name) != 0)
    return refusalAlert(QStringLiteral("invalidFileNameMessage"), nameDetail);
  if (Validator::validateFilePath(cloudPath) != 0)
    return refusalAlert(QStringLiteral("overFilePathLengthMessage"), pathDetail);
  return std::nullopt;
}

// The folder's tree; each entry's cloud path is the destination joined with the entry's path
// from the folder's own name on.
std::optional<AlertRequest> refusalOfFolder(const QString& name, const QList<ListingEntry>& tree,
                                            const QString& folderPath, const QString& destinationPath) {
  // Checked apart from the tree so that the alert shows the folder's bare name; items inside show
  // their local path.
  if (Validator::validateFileName(name) != 0)
    return refusalAlert(QStringLiteral("invalidFileNameMessage"), name);
  const QString cloudPath = Util::childPath(destinationPath, name);
  // Without items the loop below would never check the folder's own cloud path. With items it
  // needs no check, since theirs are longer.
  if (tree.isEmpty()) return refusalOf(name, name, cloudPath, cloudPath);
  // For "/x/demo" the offset is 7, so "/x/demo/a.txt" gives "/a.txt", which is appended to the
  // folder's cloud path. The composed length is used because a decomposed letter takes more
  // characters and would shift the cut.
  const qsizetype belowFolder = Util::normalizationFormC(folderPath).size();
  for (const ListingEntry& entry : tree) {
    const QString entryCloudPath = cloudPath + entry.path.mid(belowFolder);
    if (std::optional<AlertRequest> refusal =
            refusalOf(lastComponent(entryCloudPath), entry.path, entryCloudPath, entryCloudPath))
      return refusal;
  }
  return std::nullopt;
}

// The destination's entries, listed once for the whole upload.
class DestinationListing {
 public:
  DestinationListing(Storage& storage, QString path) : storage_(storage), path_(std::move(path)) {}

  // Lists on the first call and remembers a failure too, so there is no second attempt. The list
  // stays unchanged afterwards, which keeps pointers to its entries valid for this object's
  // lifetime.
  const QList<CloudEntry>* entries() {
    if (!listed_) {
      entries_ = storage_.getList(path_);
      // Copied at once, because later calls on the same storage object can change its error.
      failed_ = storage_.error().has_value();
      if (failed_) KC_LOG("", "Failed:Storage::getList[%s]", qUtf8Printable(storage_.error()->description));
      listed_ = true;
    }
    return failed_ ? nullptr : &entries_;
  }

 private:
  Storage& storage_;
  const QString path_;
  bool listed_ = false;
  bool failed_ = false;
  QList<CloudEntry> entries_;
};

// The local tree of a folder against the cloud tree of the same-name folder: a clash stops the
// upload; files on both sides mean a replacement.
std::optional<AlertRequest> mergeTrees(const QString& localFolder, const QList<ListingEntry>& localTree,
                                       const QString& cloudFolder, Storage& storage, bool& overwrite) {
  // The root is composed like the item names; entries that do not lie below the given root are
  // left out of the result.
  QList<TreeEntry> local = localTreeEntries(localTree, Util::normalizationFormC(localFolder));
  sortTreeEntries(local);
  const QList<CloudEntry> cloudTree = storage.getListAll(cloudFolder);
  // Tested before the list is used: against a partial tree, a clash or a replaced file could go
  // unnoticed.
  if (const std::optional<Error> error = storage.error()) {
    KC_LOG("M-00107", "Failed:Storage::getListAll:[%s]", qUtf8Printable(error->description));
    return uploadFailAlert();
  }
  QList<TreeEntry> cloud = cloudTreeEntries(cloudTree, cloudFolder);
  sortTreeEntries(cloud);
  const TreeMergeResult merged = mergeWalk(local, cloud);
  if (merged.clashed()) return clashAlert(merged.clashLocal->path, merged.clashCloud->path);
  // The flag belongs to the whole plan, so an item without overlaps must not reset what an earlier
  // one set.
  overwrite = overwrite || merged.overwrite;
  return std::nullopt;
}

}  // namespace

UploadPreCheckResult checkUpload(const QStringList& localPaths, const QString& destinationPath,
                                 Storage& storage) {
  // With no paths the plan stays empty and the destination is never listed.
  UploadPlan plan;
  DestinationListing destination(storage, destinationPath);
  for (const QString& pickedPath : localPaths) {
    const QString localPath = withoutTrailingSlashes(pickedPath);
    const QFileInfo info(localPath);
    if (!info.exists()) {
      KC_LOG("M-00107", "Not Found:%s", qUtf8Printable(localPath));
      return stop(uploadFailAlert());
    }
    UploadItem item;
    item.localPath = localPath;
    // Only the name is composed; localPath keeps the spelling on disk, by which the file is found.
    item.name = Util::normalizationFormC(lastComponent(localPath));
    item.isDirectory = info.isDir();
    item.cloudPath = Util::childPath(destinationPath, item.name);

    // Declared out here because mergeTrees needs the same tree further down; it stays empty for a
    // file.
    QList<ListingEntry> tree;
    if (item.isDirectory) {
      std::optional<Error> listingError;
      tree = Util::listOfDirectoryAtPath(localPath, listingError);
      if (listingError) {
        KC_LOG("M-00107", "Failed:FileManager::listOfDirectoryAtPath:error:[%s]",
               qUtf8Printable(listingError->description));
        return stop(uploadFailAlert());
      }
      if (std::optional<AlertRequest> refusal = refusalOfFolder(item.name, tree, localPath, destinationPath))
        return stop(*refusal, true);
    } else if (std::optional<AlertRequest> refusal =
                   refusalOf(item.name, localPath, item.cloudPath, item.cloudPath)) {
      return stop(*refusal, true);
    }

    const QList<CloudEntry>* entries = destination.entries();
    if (!entries) return stop(uploadFailAlert());
    // The folder merged into: of the same-name folders, the one spelled as the item, else the first.
    const CloudEntry* mergeFolder = nullptr;
    // Files that differ only in case are trashed only when no file of exactly the name is there to
    // be overwritten: the item replaces that one, not its case twins.
    QStringList caseTwins;
    bool exactFile = false;
    for (const CloudEntry& entry : *entries) {
      if (!sameNameIgnoringCase(entry.name, item.name)) continue;
      // Comes before the kind check, so an unfinished entry counts neither as a clash nor as a
      // replaced file.
      if (Storage::isUnfinishedUpload(entry)) {
        if (item.removeBefore.isEmpty()) item.removeBefore = entry.path;
        plan.incomplete = true;
      } else if (entry.isDirectory != item.isDirectory) {
        return stop(clashAlert(localPath, entry.path));
      } else if (!item.isDirectory) {
        // Set for a case twin as well, since that file would leave its place too.
        plan.overwrite = true;
        if (sameName(entry.name, item.name))
          exactFile = true;
        else
          caseTwins.append(entry.path);
      } else if (!mergeFolder || sameName(entry.name, item.name)) {
        // With "PHOTOS" and "photos" in the cloud, the item "photos" first takes "PHOTOS" and then
        // switches to its own spelling.
        mergeFolder = &entry;
      }
    }
    // Decided only after the loop, because a twin such as "A.txt" may be listed before the exact
    // "a.txt".
    if (!exactFile) item.trashAfter = caseTwins;
    if (mergeFolder) {
      // Set before the merge, which uses it as the root of the cloud tree.
      item.cloudPath = mergeFolder->path;
      if (std::optional<AlertRequest> refusal =
              mergeTrees(localPath, tree, item.cloudPath, storage, plan.overwrite))
        return stop(*refusal);
    }
    plan.items.append(item);
  }
  return UploadPreCheckResult{std::move(plan), std::nullopt, false};
}

}  // namespace kc
