// The storage of accounts whose storage type is 2: the scripted HTTP storage service, reached
// through the kcsmv library. Each object owns one kcsmv client, a Lua state running the bundle's
// protocol script ("builtin/kcsmv/lua/kcsmv.lua" with the modules under "builtin/lua/"), set up
// when the object is made: the service named by the account's server list (MorvaneEndpoint.h),
// the account's Morvane auth key and the bundle's CA file "builtin/certs/mv_ca.pem". A client that
// cannot be opened or configured logs the account out and ends the process after the fatal alert
// (with a test's exit hook the object is still returned, and its operations fail).
//
// Errors (domain "MORVANE", StorageError.h): a failed client call leaves a StorageError with the
// library's kind, code and message (a refusal of the service: its HTTP status), a cancelled call
// 3072, a local step (cipher, temporary file, a result that does not parse or reports another
// status) -1, and an upload while the used storage already exceeds the account's capacity -9999.
// Removing an item that is already gone (HTTP 404) succeeds. A rename, move or restore onto a
// taken name (HTTP 409) fails with StorageCode::kNameTaken.
//
// The service holds names in Unicode normal form C, the form this backend creates them in. An
// item operation (remove, rename, move, download) goes to the path as given first and, when the
// service finds nothing there and the path is spelled otherwise, once more to the path in normal
// form C; a new name (a folder made, a file uploaded) is sent in that form, in its folder as the
// path spells it (a folder another client wrote decomposed is found under that spelling).
//
// Listings give "path" (not in the trash), "name", "isDirectory", "kind", "modDate", "size" and
// "href"; trash entries add "delDate", and their "href" names them for restore and shred. The
// trash is listed page by page. A trash "href" carries the item's own number, so a "$thumb"
// sibling is found by its former path: the item's former path + "$thumb", deleted nearest in time
// to the item; getTrashList() folds it into its item, restore() and shred() take it along.
//
// Uploads encrypt the file into a temporary file, move the previous cloud version (and its
// "$thumb" sibling) to the cloud trash and send the ciphertext in steps; the progress reports add
// up to the encrypted size, which type 1 reports. A file never replaces a folder: that upload
// fails with 409 (the service's "name taken") and the folder stays. A run the service answered
// with an HTTP error, or that was cancelled, drops what it sent with one "abort" step of its own
// upload; a refusal with HTTP status 400 then gets one more try. After a failed upload,
// restorePreviousVersion brings back exactly what that upload moved to the trash.
//
// Downloads fetch into a temporary file beside the target and decrypt there; only after success
// does the old local file go to the user's Trash and the new one take its place, so a failed
// download leaves the local file as it was. A service that sends more than the size the download
// was given fails it at that size, with nothing written past it.
//
// Every temporary file is removed on every path, and the progress reporter is joined before an
// operation returns: no callback follows the return (but the thumbnail's type 3, see Storage.h).
//
// Thread safety: as Storage. cancel() may come from any thread: it ends the one script call that
// runs, or else the next one started, and the object's cancelFlag stays set.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "Storage.h"

struct kcsmv_client;
struct kcsmv_api_result;
struct kcsmv_upload_client;
struct kcsmv_download_client;

namespace kc {

class MorvaneStorage : public Storage {
 public:
  static constexpr qint64 kStorageType = 2;
  static constexpr int kTrashPageSize = 100;

  // Makes objects for the factory; the backend's login and logout have nothing to do. Its traits
  // are the default ones.
  static StorageBackend backend();

  // trashPageSize: the items asked for per page of the trash (tests make it small).
  explicit MorvaneStorage(int trashPageSize = kTrashPageSize);
  ~MorvaneStorage() override;

  void cancel() override;
  // Always: the service keeps a trash for every account.
  bool isGetTrashList() override;

  // Deletes for good every trash item deleted more than ageSeconds ago. An item whose deletion
  // time the service does not tell is kept. A failed deletion does not stop the others; error()
  // then holds the first failure.
  void trashExpirationDelete(double ageSeconds) override;

 protected:
  QString errorDomain() const override;
  void restorePreviousVersion(const QString& cloudPath) override;
  QList<CloudEntry> foldedTrashList() override;
  std::optional<QString> trashThumbnailOf(const QString& href) override;
  bool isNotFound(const Error& error) const override;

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
  // Replaces the cloud file: the previous version to the trash, then the upload with its retries.
  void _uploadFileFromLocalPath(const LocalFile& localFile, const QString& cloudPath,
                                const QDateTime& modDate, const QString& conflictMode,
                                const TransferCallback& callback) override;
  // Type 1 then reports the bytes downloaded.
  std::optional<quint64> _downloadFileFromCloudPath(const QString& cloudPath, const QString& plainPath,
                                                    quint64 fileSize,
                                                    const TransferCallback& callback) override;

 private:
  struct ClientClose {
    void operator()(kcsmv_client* client) const;
  };
  // A trash entry with the path its item had before deletion.
  struct TrashItem {
    CloudEntry entry;
    QString formerPath;
  };

  void openClient();
  // The error of the client's last failed call (3072 for a cancel), logged as a failure of the
  // named library function with the error record's type, code and reason.
  Error clientFailure(const char* function);
  void failLocally(const QString& reason);
  // One one-call operation, named by its library function: clears error(), checks the login's
  // expiry and runs the call. The text of its result, or nothing with error() set.
  std::optional<QByteArray> callForText(const char* function,
                                        const std::function<kcsmv_api_result*(kcsmv_client*)>& call);
  std::optional<QList<CloudEntry>> entriesOf(const char* listing, const std::optional<QString>& folder);
  // Every trash item, page by page; nothing with error() set on failure.
  std::optional<QList<TrashItem>> listTrash();
  // The trash listing with each "$thumb" sibling folded into its item.
  static QList<CloudEntry> foldThumbnails(const QList<TrashItem>& trash);
  // The item's entry with its former path as its path (its reference stays what restore and shred
  // take).
  static CloudEntry withFormerPath(const TrashItem& item);
  // Whether the service found nothing at the path (HTTP 404).
  static bool isMissing(const std::optional<Error>& error);
  // The path as given, or in normal form C when `composed`.
  static QString spelled(bool composed, const QString& path);
  // The path of a new item: its name in normal form C, its folder as given.
  static QString newItemPath(const QString& path);
  // Runs `operation` with the paths as given (composed false) and, when the service finds nothing
  // there and a path is not in normal form C, once more with the paths in that form.
  void exactThenComposed(const QStringList& paths, const std::function<void(bool composed)>& operation);
  // Removes the item at exactly this path to the trash or for good.
  void deleteItem(const QString& path, bool shred);
  // Moves or renames the item; a taken name at `to` fails with StorageCode::kNameTaken.
  void moveItem(const QString& from, const QString& to);
  // The service answers a move, rename or restore onto a taken name with HTTP 409 (Conflict), as it
  // answers a new folder over a taken name; for those three the storage layer's own code says so.
  // An upload over a folder is refused with the same code.
  static constexpr long kHttpConflict = 409;
  void markNameTaken();
  // Moves the file at the path and its "$thumb" sibling to the trash for an upload and records
  // their paths; returns the path the upload goes to (newItemPath(), its folder as the service
  // spells it), nothing with error() set when the path holds a folder or the file's move failed.
  std::optional<QString> moveAsideForUpload(const QString& cloudPath);

  // One encrypted upload run; returns the bytes it reported, alreadyReported included.
  quint64 uploadFromLocalPathEx(const LocalFile& localFile, const QString& cloudPath,
                                const QDateTime& modDate, const QString& conflictMode,
                                const TransferCallback& callback, quint64 alreadyReported = 0);
  // The begin call of an upload run, which gives the run's timestamp and conflict mode to the
  // client (they stay alive until the client is closed): the content key, or nothing with error()
  // set.
  std::optional<QByteArray> beginUpload(kcsmv_upload_client* upload, const QByteArray& timestamp,
                                        const QByteArray& conflictMode);
  // The steps of an upload run, `sent` following the bytes the service took; false with error()
  // set on failure.
  bool sendParts(kcsmv_upload_client* upload, const QByteArray& contentKey, std::atomic<quint64>& sent);
  // Drops the run's unfinished upload at the service, leaving error() as it was.
  void abortUpload(kcsmv_upload_client* upload, const QByteArray& contentKey);
  // One download run: the ciphertext into a temporary file, decrypted into plainPath, with the
  // progress reported under reportPath. The bytes downloaded, or 0 with error() set.
  quint64 downloadFromCloudPathEx(const QString& cloudPath, const QString& plainPath, quint64 fileSize,
                                  const TransferCallback& callback, const QString& reportPath);
  // The begin call and the step of a download run: the bytes written, or nothing with error() set.
  std::optional<quint64> fetchDownload(kcsmv_download_client* download);

  std::unique_ptr<kcsmv_client, ClientClose> client_;
  const int trashPageSize_;
  std::mutex cancelMutex_;  // makes cancel() act once
  // The cloud paths the running upload moved to the trash, for restorePreviousVersion.
  QStringList movedToTrash_;
};

}  // namespace kc
