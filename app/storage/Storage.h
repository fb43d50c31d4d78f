// The one door to the cloud. A caller takes a fresh backend object from Storage::storage(), runs
// one operation (or one folder transfer) on it and then reads its error(): empty after success,
// otherwise an Error of StorageError.h (code 3072 cancelled, -9999 storage full). Every operation
// clears error() first.
//
// The base class holds what both backends share:
// - the factory, which picks the backend registered for the account's storage type (1 the
//   engine's storage, 2 the scripted HTTP storage), and a table of 4096 weak references to the
//   live objects, so that cancelAll() reaches every running operation;
// - the session hooks (StorageSessionHooks.h), through which the layer reports a storage session
//   that cannot go on instead of ending it itself;
// - the "$thumb" sibling of every item: listings fold a sibling into its item's `thumbnail`
//   (by "path", in the trash by the item's former path) and never list it alone; remove, rename,
//   move, restore and shred run again on the sibling once the item's own call succeeded and then
//   forget the sibling's outcome;
// - the recursive listing getListAll(), the folder transfers, thumbnail creation and fetching,
//   and the file cipher every cloud file is stored in.
// - the single-file transfers: an upload checks the account's capacity, runs the backend's upload
//   and then makes the thumbnail sibling; a download fetches into a hidden file beside the
//   target, dates it and only then puts it in place of the local file.
// A backend implements every primitive (the operations named with a leading underscore, pure
// virtual here), cancel(), isGetTrashList() and trashExpirationDelete().
//
// Transfer callbacks receive (type, path, value): 0 a file transfer starts or a folder upload
// enters a subfolder (value 0), 1 a file transfer finished (value: the stored bytes), 2 bytes
// moved since the previous report (about every 0.1 s), 3 the thumbnail of an uploaded file was
// uploaded (path "", value 0). Type 3 comes from another thread after the upload returned, so
// a callback must own what it uses.
//
// Thread safety: an object runs one operation at a time on its caller's thread. cancel(),
// cancelForGetListAll() and setPauseFlag() may come from any thread while it runs; error() is
// atomic. The class operations are thread-safe: the table is guarded by its lock, and cancelAll()
// takes strong references under it and cancels outside it, so it never reaches an object whose
// destruction has begun.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "CloudEntry.h"
#include "Error.h"
#include "FileCipher.h"
#include "StorageSessionHooks.h"
#include "StorageTraits.h"

namespace kc {

using TransferCallback = std::function<void(int type, const QString& path, quint64 value)>;

namespace TransferType {
constexpr int kStarted = 0;
constexpr int kFinished = 1;
constexpr int kProgress = 2;
constexpr int kThumbnailUploaded = 3;
}  // namespace TransferType

// The figures of getStorageInfo(), in bytes; the scripted HTTP storage fills all four.
struct StorageInfo {
  quint64 maxSize = 0;
  quint64 useSize = 0;
  quint64 realSize = 0;
  quint64 trashSize = 0;
  bool operator==(const StorageInfo&) const = default;
};

class Storage;

// What the factory knows of one backend: how to make an object, how to log the backend in and
// out (empty functions: nothing to do, success) and what it can do.
struct StorageBackend {
  std::function<std::shared_ptr<Storage>()> make;
  std::function<std::optional<Error>()> login;
  std::function<std::optional<Error>()> logout;
  StorageTraits traits;
};

class Storage {
 public:
  static constexpr int kTableSize = 4096;
  static inline const QString kThumbnailSuffix = QStringLiteral("$thumb");

  // A new object of the account's backend, entered in the table when a slot is free. An
  // unknown storage type logs "Invalid storage type", raises StorageSessionEnd::UnknownStorageType
  // and gives null (the application's hook ends the process).
  static std::shared_ptr<Storage> storage();
  // Logs the account's backend in (setting the account's storageLoginFlag on success) or out
  // (only when that flag is set); the backend's error, or nothing. An unknown storage type raises
  // the event as storage() does and gives StorageError::unknownStorageType().
  static std::optional<Error> login();
  static std::optional<Error> logout();
  // Cancels the running operation of every live object in the table.
  static void cancelAll();
  // What the account's backend can do; the default traits while none is registered for its type.
  static StorageTraits traits();

  // The backend used for a storage type; the application registers both backends at start,
  // tests register their own. resetBackends() forgets every registration and the installed
  // session hooks (tests).
  static void registerBackend(qint64 storageType, StorageBackend backend);
  static void resetBackends();
  // The session hooks in use; StorageSessionHooks::none() until the application installs its own.
  static void setHooks(std::shared_ptr<StorageSessionHooks> hooks);
  // Tells the installed hooks that the account's storage session has ended (the backends raise
  // it where they meet it).
  static void raiseSessionEnd(StorageSessionEnd reason);
  // How many objects the table holds now.
  static int liveObjectCount();

  // Whether the entry is a file whose upload never finished: the engine's storage lists such an
  // entry ("upOKFlag" 0) until the upload is completed or removed, and no one should read it.
  static bool isUnfinishedUpload(const CloudEntry& entry);
  // Whether the error says the account's storage is full (code -9999 of a backend, or the Morvane
  // service's HTTP status 507), so that an upload can only succeed once the user made room.
  static bool meansStorageFull(const Error& error);

  virtual ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  std::optional<Error> error() const;
  void setError(std::optional<Error> error);
  bool pauseFlag() const { return pauseFlag_; }
  void setPauseFlag(bool paused) { pauseFlag_ = paused; }
  bool cancelFlag() const { return cancelFlag_; }
  void setCancelFlag(bool cancelled) { cancelFlag_ = cancelled; }
  // Set before a transfer starts. A transfer that goes in steps calls it with 0 before each step
  // and with the bytes each step moved after it, so that a rate limit decides the pause on the
  // exact count, the last step included.
  void setStepHook(std::function<void(quint64 bytes)> hook) { stepHook_ = std::move(hook); }
  // Set by a caller that puts the downloaded file in its final place itself and flushes it to the
  // disk first (several at a time, TransferFiles::flushToDisk): the download then puts the file at
  // the local path it was given unflushed. Set before the transfer.
  void setFlushedByCaller(bool flushed) { flushedByCaller_ = flushed; }

  // The folder's direct children, "$thumb" siblings folded into their items. Empty with error()
  // set on failure.
  QList<CloudEntry> getList(const QString& path);
  // The whole tree below the folder, flat: each child in listing order, a folder followed by its
  // subtree; folders gain `modDateAlt`. A folder whose name is not a safe local name
  // (Validator::isSafeLocalName), or that shares its name with another item of its folder, is
  // listed without its contents (and without `modDateAlt`). On a failure, or after cancelForGetListAll(), the
  // entries gathered so far come back with error() set (code 3072 for the cancel), so a partial tree never
  // looks complete. With `unlisted` given, a folder below `path` that the service lists but then
  // finds nothing at (isNotFound()) is no failure: it is listed without its contents and its path
  // added to `unlisted`, for a caller that leaves it alone.
  QList<CloudEntry> getListAll(const QString& path, QStringList* unlisted = nullptr);
  void cancelForGetListAll() { cancelFlagForGetListAll_ = true; }
  // The trash, "$thumb" siblings folded into their items.
  QList<CloudEntry> getTrashList();
  // Whether the trash can be listed: always for the scripted HTTP storage; for the engine's
  // storage when a listing succeeds.
  virtual bool isGetTrashList() = 0;

  void mkdir(const QString& path, const QDateTime& modDate);
  void remove(const QString& path, bool shred);
  void rename(const QString& path, const QString& newName);
  void move(const QString& path, const QString& dstCloudParentPath);
  // A trash item by its number; a null number asks the backend to find it by its former path
  // (its newest deletion). The "$thumb" sibling is found by its own former path.
  void restore(const QString& path, std::optional<quint64> fileNumber);
  void shred(const QString& path, std::optional<quint64> fileNumber);
  void shredAll();
  StorageInfo getStorageInfo();

  // One file, encrypted, with its thumbnail sibling when it is a picture or a movie. Fails with
  // -9999 "Storage Over Error", sending nothing, while the used storage already exceeds the
  // account's capacity (a failed storage query counts as nothing used).
  void uploadFileFromLocalPath(const LocalFile& localFile, const QString& cloudPath, const QDateTime& modDate,
                               const QString& conflictMode, const TransferCallback& callback);
  // One file, decrypted to the local path and given the date; reports type 0 first and type 1
  // with the stored bytes last. A size of 0 makes an empty file without asking the backend. The
  // download goes to a hidden file beside the target; only after success, once the file is
  // flushed to the disk (a file the disk failed to write fails the download), does the old local
  // file go to the user's Trash and the new one take its place, so a failed download leaves the
  // local path as it was.
  void downloadFileFromCloudPath(const QString& cloudPath, const QString& localPath, const QDateTime& modDate,
                                 quint64 fileSize, const TransferCallback& callback);
  // Asks the running operation to stop; it then ends with code 3072. The flag stays set.
  virtual void cancel() = 0;
  // Deletes for good every trash item deleted more than ageSeconds ago.
  virtual void trashExpirationDelete(double ageSeconds) = 0;

  // A file or a folder tree. After a failed file upload a fresh object restores the previous
  // cloud version from the trash; the upload's error stays. A file the caller opened already is
  // read from what it opened, never again by its path (a folder is walked by its path).
  void uploadFromLocalPath(const LocalFile& localFile, const QString& cloudPath, const QDateTime& modDate,
                           bool isDirectory, const QString& conflictMode, const TransferCallback& callback);
  // Creates the cloud folder and uploads the local folder's children: hidden items, symbolic
  // links and items that are neither files nor folders are skipped; names go up in normal form C;
  // the first failure stops the walk.
  void uploadDirectoryFromLocalPath(const QString& localPath, const QString& cloudPath,
                                    const QDateTime& modDate, const QString& conflictMode,
                                    const TransferCallback& callback);
  // A file or a folder tree. A failed file download leaves the local path as it was.
  void downloadFromCloudPath(const QString& cloudPath, const QString& localPath, const QDateTime& modDate,
                             quint64 fileSize, bool isDirectory, const TransferCallback& callback);
  void downloadDirectoryFromCloudPath(const QString& cloudPath, const QString& localPath,
                                      const QDateTime& modDate, const TransferCallback& callback);
  // For a picture (an extension of the "imageThumbnailExt" property, any case) or a movie (one of
  // "movieThumbnailExt"): makes a JPEG thumbnail on the global queue, 128 x 128 of the picture or
  // 64 x 64 of the movie's poster frame, uploads it as the cloud path's "$thumb" sibling with a
  // fresh object, then reports type 3. Returns at once; nothing else is done for other files, nor
  // for a file that does not load as a picture or a movie.
  void createAndUploadThumbnailFromLocalPath(const LocalFile& localFile, const QString& cloudPath,
                                             const QDateTime& modDate, const QString& conflictMode,
                                             const TransferCallback& callback);
  // The thumbnail stored at the cloud path of a "$thumb" file, from the thumbnail cache while its
  // date matches, else downloaded and cached. A null image when it cannot be had (error() holds a
  // failed download's error).
  QImage getThumnbnailAtPath(const QString& path, quint64 size, const QDateTime& modDate);
  // Encrypts (0) or decrypts (1) a file under the account's secret key: 0, or a negative result
  // (FileCipher.h). A missing or short key refuses with FileCipher::kCipherFailure.
  int cryptFile(FileCipher::Operation operation, const LocalFile& in, const QString& outPath);
  // The file cipher's key from the account's secret key; nothing (logged) when it is missing or
  // short. For the backends that run the cipher as a stream.
  static std::optional<QByteArray> fileKey();

  // Logs in again when the account server's login has expired. A failure other than "offline"
  // ends the process after "fatalErrorMessage"; the backends call it before their requests.
  void checkExpiration();
  // The fatal alert ("errorDialogTitle", "fatalErrorMessage", "ok") on the main thread, then the
  // end of the process with status -1.
  static void alertFatalError();

 protected:
  Storage() = default;

  // The domain of this backend's errors ("ORVANTA" or "MORVANE").
  virtual QString errorDomain() const = 0;
  // Brings the previous cloud version back after a failed upload to the path. By default a fresh
  // object restores the path's newest trash item; a backend that knows what its upload moved
  // aside restores exactly that, and nothing when it moved nothing.
  virtual void restorePreviousVersion(const QString& cloudPath);
  // The trash with each "$thumb" sibling folded into its item's `thumbnail` and left out of the
  // list. By default the primitive's listing folded by "href", the former path of each item.
  virtual QList<CloudEntry> foldedTrashList();
  // What restore() and shred() pass for the "$thumb" sibling of the trash item `path`, looked up
  // while the item is still in the trash; nothing when it has none. By default path + "$thumb".
  virtual std::optional<QString> trashThumbnailOf(const QString& path);
  // Whether the failure says the service has nothing at the path it was asked about. By default
  // no failure is taken for that.
  virtual bool isNotFound(const Error& error) const;

  // A transfer's loop calls waitBeforeStep() before each step: it tells the step hook and then
  // waits while the transfer is paused and not cancelled. stepDone() tells the hook what the
  // step moved.
  void waitBeforeStep();
  void stepDone(quint64 bytes);

  // The backend's primitives; each clears error() and leaves its failure there.
  virtual QList<CloudEntry> _getList(const QString& path) = 0;
  virtual QList<CloudEntry> _getTrashList() = 0;
  virtual void _mkdir(const QString& path, const QDateTime& modDate) = 0;
  virtual void _remove(const QString& path, bool shred) = 0;
  virtual void _rename(const QString& path, const QString& newName) = 0;
  virtual void _move(const QString& path, const QString& dstCloudParentPath) = 0;
  virtual void _restore(const QString& path, std::optional<quint64> fileNumber) = 0;
  virtual void _shred(const QString& path, std::optional<quint64> fileNumber) = 0;
  virtual void _shredAll() = 0;
  // The figures; all zero after a failure.
  virtual StorageInfo _getStorageInfo() = 0;
  // The bare upload of one file, without capacity check or thumbnail (the thumbnail's own upload
  // uses it), reporting its own start, progress and finish.
  virtual void _uploadFileFromLocalPath(const LocalFile& localFile, const QString& cloudPath,
                                        const QDateTime& modDate, const QString& conflictMode,
                                        const TransferCallback& callback) = 0;
  // The bare download of a file that is not empty: its stored bytes, decrypted into `plainPath`
  // (a fresh hidden file beside the target), with progress (type 2) reported under the cloud
  // path. The value type 1 then reports, or nothing with error() set.
  virtual std::optional<quint64> _downloadFileFromCloudPath(const QString& cloudPath,
                                                            const QString& plainPath, quint64 fileSize,
                                                            const TransferCallback& callback) = 0;

 private:
  // Runs `step` on the item and, when that succeeded, once more on its "$thumb" sibling, whose
  // outcome is then forgotten.
  void withThumbnailSibling(const std::function<void(bool sibling)>& step);
  // The same for restore() and shred() of a trash item, whose sibling trashThumbnailOf() names.
  using TrashPrimitive = void (Storage::*)(const QString& path, std::optional<quint64> fileNumber);
  void withTrashThumbnail(const QString& path, std::optional<quint64> fileNumber, TrashPrimitive primitive);
  void appendAllBelow(const QString& path, QList<CloudEntry>& tree, QStringList* unlisted);
  // The upload of uploadFileFromLocalPath(); false when it stopped before the backend's upload ran
  // (so nothing was moved aside that would need restoring).
  bool uploadFileCheckingCapacity(const LocalFile& localFile, const QString& cloudPath,
                                  const QDateTime& modDate, const QString& conflictMode,
                                  const TransferCallback& callback);
  bool storageIsOver();
  void uploadFileRestoringOnFailure(const LocalFile& localFile, const QString& cloudPath,
                                    const QDateTime& modDate, const QString& conflictMode,
                                    const TransferCallback& callback);

  mutable std::mutex errorMutex_;
  std::optional<Error> error_;  // guarded by errorMutex_
  std::atomic<bool> cancelFlagForGetListAll_{false};
  std::atomic<bool> pauseFlag_{false};
  std::atomic<bool> cancelFlag_{false};
  std::function<void(quint64 bytes)> stepHook_;  // set before the transfer, read by its thread
  bool flushedByCaller_ = false;                 // set before the transfer, read by its thread
  int tableSlot_ = -1;                           // guarded by the table's lock
};

}  // namespace kc
