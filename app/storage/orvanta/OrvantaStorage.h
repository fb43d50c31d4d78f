// The storage backend of accounts whose storage type is 1: the cloud reached through the client
// API library, which runs the transfer engine in this process. The engine knows items by 64-bit
// file numbers and lists folders 50 entries a page; this backend turns cloud paths into numbers
// by walking from the root folder on every operation (nothing is cached between calls) and makes
// every call under the rule of OrvantaCall.h. Errors: "ORVANTA" with the engine's result, -9999
// for a path that names no item, "SERVER" when the storage ticket could not be renewed; a rename,
// move or restore onto a taken name (the engine's -112) fails with StorageCode::kNameTaken.
//
// Uploads read the local file 64 KiB at a time, encrypt each chunk as it is read and write it to
// a new entry (no encrypted copy is made; a local file that changes size meanwhile fails the
// upload); the file the path held before goes to the trash first (one the service answers it no
// longer holds, -980, counts as gone already), and a failed upload destroys
// only the entry it created, so that restorePreviousVersion can bring back exactly the item it
// moved aside (nothing when it moved nothing). A file never replaces a folder: that upload fails
// with -112 and the folder stays. Likewise mkdir() takes a folder that exists already as made, but
// fails with -112 where a file has the name, leaving the file as it was. Downloads read the stored bytes in
// 64 KiB chunks and decrypt each as it arrives into a hidden temporary file beside the target; only after
// success does the old local file go to the Trash and the new one take its place. Both honour pauseFlag and
// cancelFlag between chunks, report progress in stored (encrypted) bytes, remove their temporary
// files on every path and join their progress reporter before they return.
//
// Path resolution matches each name exactly first and, when no entry of the folder has that
// name, in Unicode normal form C, so a name typed in decomposed form still finds the item stored
// composed. Names the backend creates or renames are sent in normal form C.
//
// The session (login token, account code, ticket, server list, root folder number) lives in
// Server; login() starts the engine and stores the root folder number, logout() waits (within
// a bound) for a running folder sync or settings backup, then stops the engine.
//
// Thread safety: as for every Storage, an object runs one operation at a time; cancel() may come
// from any thread. The library lets one call through at a time, so operations of several objects
// queue there. login() and logout() must not run at the same time as each other.
#pragma once

#include <QDateTime>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "OrvantaHooks.h"
#include "Storage.h"
#include "StorageError.h"

struct UDM_FILEINFO_ITEM_NEW;
struct UDM_FILEINFO_ITEM_DEL;

namespace kc {

class OrvantaStorage : public Storage {
 public:
  static constexpr qint64 kStorageType = 1;
  static constexpr int kPageLimit = 50;
  // The engine's answer to an insert, rename, move or restore onto a taken name.
  static constexpr int kNameExists = -112;
  // The engine's answer for an item the service does not hold (any more).
  static constexpr int kNoSuchItem = -980;
  // How long the logout waits for a folder sync or settings backup to finish, and how often it
  // looks.
  static constexpr std::chrono::milliseconds kLogoutWaitLimit{60000};
  static constexpr std::chrono::milliseconds kLogoutPollInterval{500};

  // The factory's entry for storage type 1: objects and a logout that ask these hooks, and traits().
  static StorageBackend backend(std::shared_ptr<OrvantaHooks> hooks = OrvantaHooks::none());
  // Lists unfinished uploads, offers the cleanup, limits both directions at 64 KiB/s at least.
  static StorageTraits traits();
  // Starts the engine and negotiates with the session's ticket and servers; stores the root
  // folder number. -932 renews the ticket once. The error, or nothing; when another user's
  // program holds the engine's command port, the error's text ("storageEnginePortTakenMessage")
  // names the port.
  static std::optional<Error> login();
  // Waits (at most the wait limit, then logs and goes on) until no folder sync and no settings
  // backup runs, then ends the engine's session and stops it. The session is ended with the
  // ticket it was opened with, even when calls have renewed the account's ticket since. The root
  // folder number is cleared unless a -932 ticket renewal failed. The error, or nothing.
  static std::optional<Error> logout(OrvantaHooks& hooks);
  // Tests shorten the logout's wait limit; a zero duration restores the default.
  static void setLogoutWaitLimit(std::chrono::milliseconds limit);

  explicit OrvantaStorage(std::shared_ptr<OrvantaHooks> hooks);

  // What the calls of this object ask when the engine has stopped.
  OrvantaHooks& hooks() const { return *hooks_; }

  // Sets cancelFlag (the transfers look at it between chunks); logs only the first time.
  void cancel() override;

  // Shreds every trash item deleted more than ageSeconds ago ("$thumb" siblings are items of
  // their own here). Stops with the listing's error; afterwards error() tells the last shred's
  // outcome only.
  void trashExpirationDelete(double ageSeconds) override;

  // The item's file number (the root folder's for "/"). Leaves the failure in error() without
  // clearing it first. `resolvedPath`, when given, receives the path spelled with the names the
  // folders actually hold; `isFolder` whether the item is a folder.
  std::optional<quint64> fileNumberFromPath(const QString& path, QString* resolvedPath = nullptr,
                                            bool* isFolder = nullptr);

  // Whether a trash listing succeeds now.
  bool isGetTrashList() override;

 protected:
  QString errorDomain() const override;
  QList<CloudEntry> _getList(const QString& path) override;
  QList<CloudEntry> _getTrashList() override;
  void _mkdir(const QString& path, const QDateTime& modDate) override;
  void _remove(const QString& path, bool shred) override;
  void _rename(const QString& path, const QString& newName) override;
  void _move(const QString& path, const QString& dstCloudParentPath) override;
  void _restore(const QString& path, std::optional<quint64> fileNumber) override;
  void _shred(const QString& path, std::optional<quint64> fileNumber) override;
  void _shredAll() override;
  StorageInfo _getStorageInfo() override;
  // The conflict mode is not used: an existing file always goes to the trash first.
  void _uploadFileFromLocalPath(const LocalFile& localFile, const QString& cloudPath,
                                const QDateTime& modDate, const QString& conflictMode,
                                const TransferCallback& callback) override;
  // `fileSize` is the stored size of the listing; the read ends at it or at the stored end, and
  // type 1 reports it.
  std::optional<quint64> _downloadFileFromCloudPath(const QString& cloudPath, const QString& plainPath,
                                                    quint64 fileSize,
                                                    const TransferCallback& callback) override;
  void restorePreviousVersion(const QString& cloudPath) override;

 private:
  struct Upload;

  // Moves the item to the trash under the path the folders spell; its error, or nothing.
  std::optional<Error> moveToTrash(quint64 item, const QString& resolvedPath);
  // Deletes the item for good; its error, or nothing.
  std::optional<Error> destroy(quint64 item);
  // Sets the item's modification time; its error, or nothing.
  std::optional<Error> setModifyTime(quint64 item, const QDateTime& modDate);
  // Moves the file at the path (and its "$thumb" sibling) to the trash for an upload and
  // records their numbers; false with error() set when the path holds a folder or the move
  // failed.
  bool moveAsideForUpload(const QString& cloudPath);
  // The entry, its chunks (encrypted as they are read), close and date of an upload whose local
  // file is open.
  void sendUpload(Upload& upload);
  // Destroys the entry a failed upload created, after closing it when it was open.
  void undoUpload(const Upload& upload);
  // The stored bytes of the file, decrypted under `key` as they arrive, into `plainPath`; the
  // stored bytes read, or nothing with error().
  std::optional<quint64> receiveDownload(quint64 item, const QByteArray& key, const QString& plainPath,
                                         quint64 fileSize, const std::function<void(quint64)>& progressed);
  // Resolves the path for an operation; on failure logs the resolution line.
  std::optional<quint64> resolveForOperation(const QString& path, QString* resolvedPath = nullptr);
  // The folder a new item goes into, resolved and logged as resolveForOperation() does. A missing
  // folder is an error of its own: the lookup's "not found" shares its code with a full account,
  // and a folder deleted since an upload was planned must not read as one.
  std::optional<quint64> parentFolderForInsert(const QString& parent);
  // The trash item whose former path is `path`, its newest deletion; -9999 in error() when none.
  std::optional<quint64> newestTrashNumber(const QString& path);

  const std::shared_ptr<OrvantaHooks> hooks_;
  std::atomic<bool> cancelled_{false};
  // What the running upload moved to the trash: the file and its sibling, by path and number.
  QList<QPair<QString, quint64>> movedToTrash_;
};

}  // namespace kc
