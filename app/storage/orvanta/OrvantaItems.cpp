// The item operations of the engine's storage backend: new folder, remove, rename, move,
// restore, shred, empty the trash, storage figures and the trash expiry sweep.
#include "AppLog.h"
#include "OrvantaCall.h"
#include "OrvantaPath.h"
#include "OrvantaStorage.h"
#include "StorageError.h"
#include "StringUtil.h"
#include "VentrixAPI.h"

namespace kc {
namespace {

constexpr int kFolderType = 1;

// A taken name passes run() as success so that _mkdir can look at the item holding the name and
// decide for itself.
const OrvantaCallRule kInsertFolder{"API_FileInsert", {OrvantaStorage::kNameExists}};
// The empty prefix makes an ordinary failure log as "API_SetModifyTime[err=...]", without
// "Failed:".
const OrvantaCallRule kSetModifyTime{"API_SetModifyTime", {}, {}, true, ""};
// A missing item is success only on the repeat after a timeout, when the first try may already
// have removed it. On a first answer it stays an error. The two destroy rules below work the same
// way.
const OrvantaCallRule kDelete{"API_FileDelete", {}, {OrvantaStorage::kNoSuchItem}};
const OrvantaCallRule kDestroy{"API_FileDestroy", {}, {OrvantaStorage::kNoSuchItem}};
const OrvantaCallRule kRename{"API_FileRename"};
const OrvantaCallRule kMove{"API_FileMove"};
// Not repeated after a timeout: -916 is returned as the error at once, and _restore stops before
// recovering anything.
const OrvantaCallRule kMakeRecoverPath{"API_MakeRecoverPath", {}, {}, false};
const OrvantaCallRule kRecover{"API_RecycleBinRecover"};
const OrvantaCallRule kTrashDestroy{"API_RecycleBinDestroy", {}, {OrvantaStorage::kNoSuchItem}};
const OrvantaCallRule kTrashEmpty{"API_RecycleBinEmpty"};
const OrvantaCallRule kUsedCapacity{"API_GetUsedCapa"};

QString number(quint64 value) { return QString::number(value); }

// The metadata server answers a rename, move or restore onto a taken name as it answers the insert
// of a taken name, with -112; for these three the storage layer says so with its own -301.
std::optional<Error> withNameTakenCode(std::optional<Error> error) {
  // The domain test leaves account server errors alone, even one with the same number. Only the
  // code is replaced; the description remains the one made for -112.
  if (error && error->domain == StorageDomain::kOrvanta && error->code == OrvantaStorage::kNameExists)
    error->code = StorageCode::kNameTaken;
  return error;
}

}  // namespace

// Creates one folder under a parent that parentFolderForInsert resolves. Both parts of the path
// are put into composed form (NFC) first, so a name typed with a separate accent is sent as the
// single accented letter.
void OrvantaStorage::_mkdir(const QString& path, const QDateTime& modDate) {
  KC_LOG("", "[mkdir \"%s\"]", qUtf8Printable(path));
  setError(std::nullopt);
  const QString parent = Util::normalizationFormC(OrvantaPath::parentPath(path));
  const QString name = Util::normalizationFormC(OrvantaPath::lastName(path));
  const std::optional<quint64> parentNumber = parentFolderForInsert(parent);
  if (!parentNumber) return;
  const std::u16string wideName = name.toStdU16String();
  API_PKT_FILINS_RES_DATA inserted{};
  // The signed fields follow the order of the call's arguments: parent 42, name "docs" and type 1
  // are signed as "42docs1". The same composed name goes into both, or the signature would not
  // match the call.
  const OrvantaCall::Outcome outcome = OrvantaCall::run(
      *this, kInsertFolder, number(*parentNumber) + name + QString::number(kFolderType),
      [&](const char* snack, const char* auth) {
        return API_FileInsert(snack, auth, *parentNumber, wideName.c_str(), kFolderType, &inserted);
      });
  if (outcome.error) {
    setError(outcome.error);
    return;
  }
  // A taken name is a folder made already only when a folder holds it.
  if (outcome.result == OrvantaStorage::kNameExists && inserted.item.type != kFolderType) {
    KC_LOG("", "Failed:API_FileInsert[err=%d]", OrvantaStorage::kNameExists);
    setError(OrvantaCall::error(OrvantaStorage::kNameExists));
    return;
  }
  // Reached for a new folder and for one that was there before, so an existing folder is given
  // modDate as well. An invalid date leaves the time alone.
  if (modDate.isValid()) setError(setModifyTime(inserted.item.usr_fileno, modDate));
}

// Returns the error instead of setting it, which lets _mkdir decide what to record. The seconds
// are computed once, so the signed number and the one sent are the same.
std::optional<Error> OrvantaStorage::setModifyTime(quint64 item, const QDateTime& modDate) {
  const int seconds = int(modDate.toSecsSinceEpoch());
  API_PKT_FILMTM_RES_DATA timed{};
  return OrvantaCall::run(*this, kSetModifyTime, number(item) + QString::number(seconds),
                          [&](const char* snack, const char* auth) {
                            return API_SetModifyTime(snack, auth, item, seconds, &timed);
                          })
      .error;
}

// Removes the item at a path, either for good or into the trash. An item that is already gone
// counts as removed: kStorageOver from the lookup is cleared and the call ends without error,
// while other lookup errors stay set for the caller.
void OrvantaStorage::_remove(const QString& path, bool shred) {
  KC_LOG("", "[remove \"%s\"]", qUtf8Printable(path));
  setError(std::nullopt);
  QString resolved;
  const std::optional<quint64> item = fileNumberFromPath(path, &resolved);
  if (!item) {
    if (error()->code == StorageCode::kStorageOver) {
      setError(std::nullopt);
      return;
    }
    KC_LOG("", "Failed:OrvantaStorage::fileNumberWithPath:[%s]", qUtf8Printable(error()->description));
    return;
  }
  // Both helpers return nothing on success, so this also leaves the error clear.
  setError(shred ? destroy(*item) : moveToTrash(*item, resolved));
}

// Needs only the item's number, since no path has to be kept for a restore.
std::optional<Error> OrvantaStorage::destroy(quint64 item) {
  API_PKT_FILDST_RES_DATA destroyed{};
  return OrvantaCall::run(*this, kDestroy, number(item),
                          [&](const char* snack, const char* auth) {
                            return API_FileDestroy(snack, auth, item, &destroyed);
                          })
      .error;
}

// The trash keeps the path for a later restore, so it gets the names the folders hold.
std::optional<Error> OrvantaStorage::moveToTrash(quint64 item, const QString& resolvedPath) {
  const std::u16string widePath = resolvedPath.toStdU16String();
  API_PKT_FILDEL_RES_DATA deleted{};
  // The path is part of the signature as well as an argument: item 7 at "/a/b.txt" is signed as
  // "7/a/b.txt". It has to be the same resolved text in both places.
  return OrvantaCall::run(*this, kDelete, number(item) + resolvedPath,
                          [&](const char* snack, const char* auth) {
                            return API_FileDelete(snack, auth, item, widePath.c_str(), &deleted);
                          })
      .error;
}

// newName is the last name alone, not a path; the joined path is only for the log. The name is
// composed (NFC) before it is signed and sent, as in _mkdir.
void OrvantaStorage::_rename(const QString& path, const QString& newName) {
  KC_LOG("", "[rename \"%s\" to \"%s\"]", qUtf8Printable(path),
         qUtf8Printable(OrvantaPath::join(OrvantaPath::parentPath(path), newName)));
  setError(std::nullopt);
  const std::optional<quint64> item = resolveForOperation(path);
  if (!item) return;
  const QString name = Util::normalizationFormC(newName);
  const std::u16string wideName = name.toStdU16String();
  API_PKT_FILRNM_RES_DATA renamed{};
  // A name already in use reaches the caller as kNameTaken rather than -112.
  setError(withNameTakenCode(
      OrvantaCall::run(*this, kRename, number(*item) + name, [&](const char* snack, const char* auth) {
        return API_FileRename(snack, auth, *item, wideName.c_str(), &renamed);
      }).error));
}

// Moves by number alone, so the item keeps its name. Source and destination are both resolved
// before the call, and if either fails nothing has been changed.
void OrvantaStorage::_move(const QString& path, const QString& dstCloudParentPath) {
  KC_LOG("", "[move \"%s\" to \"%s\"]", qUtf8Printable(path),
         qUtf8Printable(OrvantaPath::join(dstCloudParentPath, OrvantaPath::lastName(path))));
  setError(std::nullopt);
  const std::optional<quint64> item = resolveForOperation(path);
  if (!item) return;
  const std::optional<quint64> destination = resolveForOperation(dstCloudParentPath);
  if (!destination) return;
  API_PKT_FILMOV_RES_DATA moved{};
  // The numbers are signed without a separator: item 12 into folder 5 gives "125".
  setError(withNameTakenCode(OrvantaCall::run(*this, kMove, number(*item) + number(*destination),
                                              [&](const char* snack, const char* auth) {
                                                return API_FileMove(snack, auth, *item, *destination, &moved);
                                              })
                                 .error));
}

// Finds which trash entry a former path refers to when the caller has no number. The same path can
// be in the trash several times, so the latest deletion wins. An empty result always comes with an
// error set, either from the listing or from the missing match here.
std::optional<quint64> OrvantaStorage::newestTrashNumber(const QString& path) {
  const QList<CloudEntry> trash = _getTrashList();
  if (error()) return std::nullopt;
  const QString composed = Util::normalizationFormC(path);
  const CloudEntry* newest = nullptr;
  for (const CloudEntry& entry : trash) {
    // The path is compared as given first and in composed form second, so an entry whose former
    // path was stored with separate accents is still found.
    if (entry.href != path && Util::normalizationFormC(entry.href) != composed) continue;
    // Deletion times are whole seconds, so two can be equal; the higher file number then decides.
    // Deletions at 100 and 200 give the one at 200, and numbers 8 and 9 both at 200 give 9.
    if (!newest || entry.delDate > newest->delDate ||
        (entry.delDate == newest->delDate && *entry.fileNumber > *newest->fileNumber))
      newest = &entry;
  }
  if (!newest) {
    setError(Error{StorageDomain::kOrvanta, StorageCode::kStorageOver,
                   QStringLiteral("No item from \"%1\" in the trash.").arg(path)});
    return std::nullopt;
  }
  // newest points into the local list, so the number is copied out before the list goes away.
  return *newest->fileNumber;
}

// Restores in two calls: the first yields the number of the folder for the former parent path, the
// second recovers the item into it. A given fileNumber names the exact trash entry and spares the
// listing; without one the newest entry from this path is taken.
void OrvantaStorage::_restore(const QString& path, std::optional<quint64> fileNumber) {
  KC_LOG("", "[restore \"%s\"]", qUtf8Printable(path));
  setError(std::nullopt);
  if (!fileNumber) fileNumber = newestTrashNumber(path);
  if (!fileNumber) return;
  const QString parent = OrvantaPath::parentPath(path);
  const std::u16string wideParent = parent.toStdU16String();
  API_PKT_MAKPTH_RES_DATA folder{};
  OrvantaCall::Outcome outcome =
      OrvantaCall::run(*this, kMakeRecoverPath, parent, [&](const char* snack, const char* auth) {
        return API_MakeRecoverPath(snack, auth, wideParent.c_str(), &folder);
      });
  // Without the folder's number there is no destination, so this error ends the restore. It is
  // passed on with its own code, as only the recovery below can report kNameTaken.
  if (outcome.error) {
    setError(outcome.error);
    return;
  }
  const quint64 item = *fileNumber;
  const quint64 destination = folder.p_no;
  API_PKT_RCLRCV_RES_DATA recovered{};
  setError(withNameTakenCode(OrvantaCall::run(*this, kRecover, number(item) + number(destination),
                                              [&](const char* snack, const char* auth) {
                                                return API_RecycleBinRecover(snack, auth, item, destination,
                                                                             &recovered);
                                              })
                                 .error));
}

// Deletes one trash entry for good. With a fileNumber given, the path serves only for the log
// line.
void OrvantaStorage::_shred(const QString& path, std::optional<quint64> fileNumber) {
  KC_LOG("", "[shred \"%s\"]", qUtf8Printable(path));
  setError(std::nullopt);
  if (!fileNumber) fileNumber = newestTrashNumber(path);
  if (!fileNumber) return;
  const quint64 item = *fileNumber;
  API_PKT_RCLDST_RES_DATA shredded{};
  setError(OrvantaCall::run(*this, kTrashDestroy, number(item), [&](const char* snack, const char* auth) {
             return API_RecycleBinDestroy(snack, auth, item, &shredded);
           }).error);
}

void OrvantaStorage::_shredAll() {
  KC_LOG("", "[shred all]");
  setError(std::nullopt);
  API_PKT_RCLEMT_RES_DATA emptied{};
  // There are no fields of its own to sign, so the signature covers just the token and the account
  // code.
  setError(OrvantaCall::run(*this, kTrashEmpty, QString(), [&](const char* snack, const char* auth) {
             return API_RecycleBinEmpty(snack, auth, &emptied);
           }).error);
}

// On failure the figures returned are a default StorageInfo, so a caller has to check the error
// before using them.
StorageInfo OrvantaStorage::_getStorageInfo() {
  KC_LOG("", "[getStorageInfo]");
  setError(std::nullopt);
  API_PKT_FSUSED_RES_DATA figures{};
  const OrvantaCall::Outcome outcome = OrvantaCall::run(
      *this, kUsedCapacity, QString(),
      [&](const char* snack, const char* auth) { return API_GetUsedCapa(snack, auth, &figures); });
  if (outcome.error) {
    setError(outcome.error);
    return {};
  }
  StorageInfo info;
  info.maxSize = figures.capa_size;
  info.useSize = figures.used_size;
  return info;
}

// Shreds the trash entries older than ageSeconds. Each _shred clears the error when it starts, so
// a failure does not stop the sweep, and the error left at the end is that of the last entry
// shredded.
void OrvantaStorage::trashExpirationDelete(double ageSeconds) {
  setError(std::nullopt);
  const QList<CloudEntry> trash = _getTrashList();
  if (error()) return;
  // Taken once, so all entries are measured against the same moment however long the calls take.
  const QDateTime now = QDateTime::currentDateTime();
  // The limit itself is kept: with 86400, an entry of 86400 seconds stays and one of 86401 goes.
  // Passing the number shreds exactly this entry, not the newest one from the same path, and
  // avoids listing the trash again.
  for (const CloudEntry& entry : trash)
    if (double(entry.delDate.secsTo(now)) > ageSeconds) _shred(entry.href, entry.fileNumber);
}

}  // namespace kc
