// An in-memory backend for the tests of Storage's own logic: sibling handling, listings, the
// instance table, the folder transfers and the cipher. The cloud is a map of paths shared by every
// object made while it is installed; each primitive call is recorded ("remove /a/b$thumb"; an
// upload records "upload <path>", then "store <path>" once the previous version is in the
// trash), and a test can make chosen calls fail or run code when they start. Files are stored as
// the cipher wrote them. Its transfers run through Storage's single-file transfers like the real
// backends'.
//
// Thread safety: the cloud is guarded by its mutex; each object is used as any Storage.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

#include "Storage.h"

namespace kc::testing {

class MemoryCloud {
 public:
  struct Item {
    bool isDirectory = false;
    QByteArray stored;  // the encrypted bytes of a file
    QDateTime modDate;
  };

  // Makes the folder (and its parents) or stores the bytes as they are.
  void putFolder(const QString& path, const QDateTime& modDate = {});
  void putStored(const QString& path, const QByteArray& stored, const QDateTime& modDate = {});
  std::optional<Item> item(const QString& path) const;
  // Every path held, sorted; trash entries as "<former path>#<number>".
  QStringList paths() const;
  QStringList trashPaths() const;

  // "<call> <path>" of every primitive call so far, in order; takeCalls() also forgets them.
  QStringList calls() const;
  QStringList takeCalls();
  // Every later call of the primitive on the path (any path when empty) fails with the error.
  void failOn(const QString& call, const QString& path, const Error& error);
  // Runs before every primitive call, with its "<call> <path>" text.
  void setOnCall(std::function<void(const QString& call)> onCall);

 private:
  friend class MemoryStorage;
  struct TrashItem {
    quint64 fileNumber = 0;
    QString path;
    QDateTime delDate;
    QMap<QString, Item> items;  // the item and everything below it, by their former paths
  };

  // Records the call and answers its scripted failure, if any.
  std::optional<Error> enter(const QString& call, const QString& path);

  mutable std::mutex mutex_;
  QMap<QString, Item> items_;  // guarded by mutex_
  QList<TrashItem> trash_;     // guarded by mutex_
  quint64 nextFileNumber_ = 1;
  QStringList calls_;
  QMap<QString, Error> failures_;
  std::function<void(const QString&)> onCall_;
};

class MemoryStorage : public Storage {
 public:
  static constexpr int kNotFound = 404;
  static constexpr int kExists = -301;

  // Registers objects on `cloud` as the backend of the storage type, with these traits.
  static void install(const std::shared_ptr<MemoryCloud>& cloud, qint64 storageType = 1,
                      StorageTraits traits = {});

  explicit MemoryStorage(std::shared_ptr<MemoryCloud> cloud) : cloud_(std::move(cloud)) {}

  void cancel() override;
  bool isGetTrashList() override;
  void trashExpirationDelete(double ageSeconds) override;

 protected:
  QString errorDomain() const override { return QStringLiteral("MEMORY"); }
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
  void _uploadFileFromLocalPath(const LocalFile& localFile, const QString& cloudPath,
                                const QDateTime& modDate, const QString& conflictMode,
                                const TransferCallback& callback) override;
  std::optional<quint64> _downloadFileFromCloudPath(const QString& cloudPath, const QString& plainPath,
                                                    quint64 fileSize,
                                                    const TransferCallback& callback) override;

 private:
  // Starts a primitive: clears error() and answers false, with error() set, when it is scripted
  // to fail.
  bool begin(const QString& call, const QString& path);
  void fail(int code, const QString& text);
  // Moves the item at `from` and everything below it to `to`; false with error() set on failure.
  bool relocate(const QString& from, const QString& to);

  std::shared_ptr<MemoryCloud> cloud_;
};

}  // namespace kc::testing
