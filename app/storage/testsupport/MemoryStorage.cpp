/*
 * Keeps a cloud's files, folders and trash in memory and carries out the storage primitives on
 * them. Each primitive first goes through begin(), which records the call, runs the test's hook
 * and answers a scripted failure; only then are the items read or changed, under the cloud's
 * mutex. Paths are plain strings with the empty string as the root, so a subtree is found by its
 * prefix. Upload and download pass the bytes through temporary files and the cipher.
 */
#include "MemoryStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FileManagerUtil.h"
#include "StorageError.h"

namespace kc::testing {
namespace {

// For /a/b the last slash is at 2, which gives /a; for /a it is at 0, which gives the empty root.
// Without qMax a path with no slash would give left(-1), the whole string again, and the walk in
// putFolder() would never end.
QString parentOf(const QString& path) { return path.left(qMax(0, path.lastIndexOf(QLatin1Char('/')))); }

// The added slash keeps siblings apart: /ab starts with /a but is not below it, while /a/b is.
bool isAtOrBelow(const QString& path, const QString& top) {
  return path == top || path.startsWith(top + QLatin1Char('/'));
}

// A file that cannot be opened gives the same empty array as an empty one, so the upload judges
// success by the cipher's result instead.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

void MemoryCloud::putFolder(const QString& path, const QDateTime& modDate) {
  std::lock_guard lock(mutex_);
  // Walks from the path up to the root and adds what is missing: for /a/b first /a/b with the
  // given date, then /a with none. Items already there keep their content and date.
  for (QString folder = path; !folder.isEmpty(); folder = parentOf(folder))
    if (!items_.contains(folder))
      items_.insert(folder, Item{true, {}, folder == path ? modDate : QDateTime()});
}

void MemoryCloud::putStored(const QString& path, const QByteArray& stored, const QDateTime& modDate) {
  // putFolder() locks the mutex itself and the mutex is not recursive, so this call must come
  // before the lock below.
  putFolder(parentOf(path));
  std::lock_guard lock(mutex_);
  items_.insert(path, Item{false, stored, modDate});
}

std::optional<MemoryCloud::Item> MemoryCloud::item(const QString& path) const {
  std::lock_guard lock(mutex_);
  const auto it = items_.constFind(path);
  if (it == items_.constEnd()) return std::nullopt;
  return *it;
}

QStringList MemoryCloud::paths() const {
  std::lock_guard lock(mutex_);
  return items_.keys();
}

QStringList MemoryCloud::trashPaths() const {
  std::lock_guard lock(mutex_);
  QStringList paths;
  for (const TrashItem& entry : trash_)
    paths.append(entry.path + QLatin1Char('#') + QString::number(entry.fileNumber));
  return paths;
}

QStringList MemoryCloud::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

QStringList MemoryCloud::takeCalls() {
  std::lock_guard lock(mutex_);
  return std::exchange(calls_, {});
}

void MemoryCloud::failOn(const QString& call, const QString& path, const Error& error) {
  std::lock_guard lock(mutex_);
  failures_.insert(call + QLatin1Char(' ') + path, error);
}

void MemoryCloud::setOnCall(std::function<void(const QString&)> onCall) {
  std::lock_guard lock(mutex_);
  onCall_ = std::move(onCall);
}

std::optional<Error> MemoryCloud::enter(const QString& call, const QString& path) {
  const QString text = call + QLatin1Char(' ') + path;
  std::function<void(const QString&)> onCall;
  {
    std::lock_guard lock(mutex_);
    calls_.append(text);
    // The hook is copied under the lock but run without it, so it may call the cloud's own
    // methods. A failure it scripts with failOn() already applies to this call, as the lookup
    // comes afterwards.
    onCall = onCall_;
  }
  if (onCall) onCall(text);
  std::lock_guard lock(mutex_);
  // A failure for the exact path wins over one for any path. The latter's key is the call and a
  // trailing space, just as failOn() builds it from an empty path.
  for (const QString& key : {text, call + QLatin1Char(' ')})
    if (failures_.contains(key)) return failures_.value(key);
  return std::nullopt;
}

void MemoryStorage::install(const std::shared_ptr<MemoryCloud>& cloud, qint64 storageType,
                            StorageTraits traits) {
  // The factory's capture shares ownership of the cloud, so it outlives the caller's pointer while
  // the backend stays registered.
  Storage::registerBackend(storageType,
                           {[cloud] { return std::make_shared<MemoryStorage>(cloud); }, {}, {}, traits});
}

// Must be called before the cloud's mutex is taken, since enter() locks it.
bool MemoryStorage::begin(const QString& call, const QString& path) {
  setError(std::nullopt);
  const std::optional<Error> failure = cloud_->enter(call, path);
  setError(failure);
  return !failure;
}

void MemoryStorage::fail(int code, const QString& text) { setError(Error{errorDomain(), code, text}); }

QList<CloudEntry> MemoryStorage::_getList(const QString& path) {
  if (!begin(QStringLiteral("getList"), path)) return {};
  std::lock_guard lock(cloud_->mutex_);
  // value() gives a default item for an unknown path, so a missing folder and a file fail alike.
  // The root has no item of its own and is exempt.
  if (!path.isEmpty() && !cloud_->items_.value(path).isDirectory) {
    fail(kNotFound, QStringLiteral("no such folder"));
    return {};
  }
  QList<CloudEntry> entries;
  // Everything below the folder sorts together, right after its path and a slash.
  const QString prefix = path + QLatin1Char('/');
  for (auto it = cloud_->items_.lowerBound(prefix);
       it != cloud_->items_.constEnd() && it.key().startsWith(prefix); ++it) {
    // Deeper items share the prefix too: listing /a also meets /a/b/c, whose parent is /a/b, and
    // skips it.
    if (parentOf(it.key()) != path) continue;
    CloudEntry entry;
    entry.path = entry.href = it.key();
    entry.name = it.key().mid(path.size() + 1);
    entry.isDirectory = it->isDirectory;
    entry.modDate = it->modDate;
    entry.size = quint64(it->stored.size());
    entries.append(entry);
  }
  return entries;
}

QList<CloudEntry> MemoryStorage::_getTrashList() {
  if (!begin(QStringLiteral("getTrashList"), {})) return {};
  std::lock_guard lock(cloud_->mutex_);
  QList<CloudEntry> entries;
  for (const MemoryCloud::TrashItem& trashed : cloud_->trash_) {
    // value() returns a copy, which the const reference keeps alive for this round. A trashed
    // folder shows size 0, as the bytes of the items below it are not added up.
    const MemoryCloud::Item& top = trashed.items.value(trashed.path);
    CloudEntry entry;
    entry.href = trashed.path;
    entry.name = trashed.path.mid(trashed.path.lastIndexOf(QLatin1Char('/')) + 1);
    entry.isDirectory = top.isDirectory;
    entry.modDate = top.modDate;
    entry.size = quint64(top.stored.size());
    entry.fileNumber = trashed.fileNumber;
    entry.delDate = trashed.delDate;
    entries.append(entry);
  }
  return entries;
}

void MemoryStorage::_mkdir(const QString& path, const QDateTime& modDate) {
  if (!begin(QStringLiteral("mkdir"), path)) return;
  std::lock_guard lock(cloud_->mutex_);
  const auto existing = cloud_->items_.constFind(path);
  // Making a folder that exists already succeeds and leaves its date alone; only a file in its
  // place is an error.
  if (existing != cloud_->items_.constEnd()) {
    if (!existing->isDirectory) fail(kExists, QStringLiteral("a file of that name exists"));
    return;
  }
  // Unlike putFolder(), this makes no parents: /a/b needs the folder /a, while /a itself lies at
  // the root and needs nothing.
  if (!parentOf(path).isEmpty() && !cloud_->items_.value(parentOf(path)).isDirectory) {
    fail(kNotFound, QStringLiteral("no parent folder"));
    return;
  }
  cloud_->items_.insert(path, MemoryCloud::Item{true, {}, modDate});
}

void MemoryStorage::_remove(const QString& path, bool shred) {
  if (!begin(QStringLiteral("remove"), path)) return;
  std::lock_guard lock(cloud_->mutex_);
  if (!cloud_->items_.contains(path)) {
    fail(kNotFound, QStringLiteral("no such item"));
    return;
  }
  // The whole subtree goes into one entry under one number, so a restore brings it back together.
  // Shredding uses up a number as well.
  MemoryCloud::TrashItem trashed{cloud_->nextFileNumber_++, path, QDateTime::currentDateTime(), {}};
  for (auto it = cloud_->items_.begin(); it != cloud_->items_.end();) {
    if (!isAtOrBelow(it.key(), path)) {
      ++it;
      continue;
    }
    trashed.items.insert(it.key(), *it);
    // erase() returns the item after the erased one, so only the branch that keeps an item
    // advances the iterator.
    it = cloud_->items_.erase(it);
  }
  if (!shred) cloud_->trash_.append(trashed);
}

// Called after begin() has succeeded; takes the mutex itself. Both checks come before any change,
// so a refusal leaves the items as they were.
bool MemoryStorage::relocate(const QString& from, const QString& to) {
  std::lock_guard lock(cloud_->mutex_);
  if (!cloud_->items_.contains(from)) {
    fail(kNotFound, QStringLiteral("no such item"));
    return false;
  }
  if (cloud_->items_.contains(to)) {
    fail(kExists, QStringLiteral("an item of that name exists"));
    return false;
  }
  QMap<QString, MemoryCloud::Item> moved;
  for (auto it = cloud_->items_.begin(); it != cloud_->items_.end();) {
    if (!isAtOrBelow(it.key(), from)) {
      ++it;
      continue;
    }
    // Only the leading part of each path changes: with /a moved to /c/a, the item /a/x becomes
    // /c/a plus /x.
    moved.insert(to + it.key().mid(from.size()), *it);
    it = cloud_->items_.erase(it);
  }
  cloud_->items_.insert(moved);
  return true;
}

void MemoryStorage::_rename(const QString& path, const QString& newName) {
  if (begin(QStringLiteral("rename"), path)) relocate(path, parentOf(path) + QLatin1Char('/') + newName);
}

void MemoryStorage::_move(const QString& path, const QString& dstCloudParentPath) {
  // The part cut off keeps its slash: /a/b moved to /c gives /c/b, and moved to the empty root
  // gives /b.
  if (begin(QStringLiteral("move"), path))
    relocate(path, dstCloudParentPath + path.mid(path.lastIndexOf(QLatin1Char('/'))));
}

void MemoryStorage::_restore(const QString& path, std::optional<quint64> fileNumber) {
  if (!begin(QStringLiteral("restore"), path)) return;
  std::lock_guard lock(cloud_->mutex_);
  // The numbered item, or the newest deletion of the path.
  qsizetype found = -1;
  // Runs on after a match because deletions are appended: if a path was deleted as number 1 and
  // again as number 2, the last match is 2.
  for (qsizetype i = 0; i < cloud_->trash_.size(); ++i) {
    const MemoryCloud::TrashItem& trashed = cloud_->trash_[i];
    if (fileNumber ? trashed.fileNumber == *fileNumber : trashed.path == path) found = i;
  }
  if (found < 0) {
    fail(kNotFound, QStringLiteral("not in the trash"));
    return;
  }
  // Checked before takeAt(), so a refused restore leaves the entry in the trash.
  if (cloud_->items_.contains(cloud_->trash_[found].path)) {
    fail(kExists, QStringLiteral("an item of that name exists"));
    return;
  }
  cloud_->items_.insert(cloud_->trash_.takeAt(found).items);
}

void MemoryStorage::_shred(const QString& path, std::optional<quint64> fileNumber) {
  if (!begin(QStringLiteral("shred"), path)) return;
  std::lock_guard lock(cloud_->mutex_);
  const qsizetype before = cloud_->trash_.size();
  // Without a number, every deletion of the path goes, not just the newest. An unchanged count
  // afterwards means that nothing matched.
  cloud_->trash_.removeIf([&](const MemoryCloud::TrashItem& trashed) {
    return fileNumber ? trashed.fileNumber == *fileNumber : trashed.path == path;
  });
  if (cloud_->trash_.size() == before) fail(kNotFound, QStringLiteral("not in the trash"));
}

void MemoryStorage::_shredAll() {
  if (!begin(QStringLiteral("shredAll"), {})) return;
  std::lock_guard lock(cloud_->mutex_);
  cloud_->trash_.clear();
}

StorageInfo MemoryStorage::_getStorageInfo() {
  if (!begin(QStringLiteral("getStorageInfo"), {})) return {};
  std::lock_guard lock(cloud_->mutex_);
  StorageInfo info{1ull << 30, 0, 0, 0};
  // Sizes are those of the stored, encrypted bytes, and the trash is summed apart from the live
  // items.
  for (const MemoryCloud::Item& item : cloud_->items_) info.useSize += quint64(item.stored.size());
  for (const MemoryCloud::TrashItem& trashed : cloud_->trash_)
    for (const MemoryCloud::Item& item : trashed.items) info.trashSize += quint64(item.stored.size());
  info.realSize = info.useSize;
  return info;
}

void MemoryStorage::_uploadFileFromLocalPath(const LocalFile& localFile, const QString& cloudPath,
                                             const QDateTime& modDate, const QString&,
                                             const TransferCallback& callback) {
  if (!begin(QStringLiteral("upload"), cloudPath)) return;
  // The previous version leaves through _remove(), which records a "remove" call between "upload"
  // and "store" and can fail by script itself. item() has released the mutex by then, so _remove()
  // can lock it.
  if (cloud_->item(cloudPath)) {
    _remove(cloudPath, false);
    if (error()) return;
  }
  // A failure scripted on "store" strikes after the previous version went to the trash.
  if (!begin(QStringLiteral("store"), cloudPath)) return;
  if (callback) callback(TransferType::kStarted, cloudPath, 0);
  const QString encrypted = Util::temporaryFile();
  const int result = cryptFile(FileCipher::kEncrypt, localFile, encrypted);
  // Read before the result is checked, so that the temporary file is gone on each way out below.
  const QByteArray stored = readAll(encrypted);
  QFile::remove(encrypted);
  if (result != 0) return fail(StorageCode::kLocalFailure, QStringLiteral("cipher failed"));
  // The last look at the flag: a cancel seen here stores nothing, though a previous version is
  // already in the trash.
  if (cancelFlag()) return setError(StorageError::cancelled(errorDomain()));
  cloud_->putStored(cloudPath, stored, modDate);
  // Progress names the local path, while the started and finished reports name the cloud path.
  if (callback) callback(TransferType::kProgress, localFile.path(), quint64(stored.size()));
  if (callback) callback(TransferType::kFinished, cloudPath, quint64(stored.size()));
}

std::optional<quint64> MemoryStorage::_downloadFileFromCloudPath(const QString& cloudPath,
                                                                 const QString& plainPath, quint64,
                                                                 const TransferCallback& callback) {
  if (!begin(QStringLiteral("download"), cloudPath)) return std::nullopt;
  // A copy of the item, so the cipher runs without holding the cloud's mutex.
  const std::optional<MemoryCloud::Item> item = cloud_->item(cloudPath);
  if (!item || item->isDirectory) {
    fail(kNotFound, QStringLiteral("no such file"));
    return std::nullopt;
  }
  if (cancelFlag()) {
    setError(StorageError::cancelled(errorDomain()));
    return std::nullopt;
  }
  const QString stored = Util::temporaryFile();
  const bool written = writeAll(stored, item->stored);
  // A failed write to the temporary file takes the same way out as a cipher failure, after the
  // file is removed.
  const int result = written ? cryptFile(FileCipher::kDecrypt, stored, plainPath) : FileCipher::kFileFailure;
  QFile::remove(stored);
  if (result != 0) {
    fail(StorageCode::kLocalFailure, QStringLiteral("cipher failed"));
    return std::nullopt;
  }
  if (callback) callback(TransferType::kProgress, cloudPath, quint64(item->stored.size()));
  // The size returned is that of the encrypted bytes, not of the plain file.
  return quint64(item->stored.size());
}

// Lists the trash just for its outcome: an empty trash still answers true, a scripted failure
// false.
bool MemoryStorage::isGetTrashList() {
  _getTrashList();
  return !error();
}

void MemoryStorage::trashExpirationDelete(double ageSeconds) {
  const QList<CloudEntry> trash = _getTrashList();
  if (error()) return;
  // An age of 60 seconds adds -60000 ms, so the limit lies one minute back and entries deleted
  // before it go. Shredding by number spares a newer deletion of the same path.
  const QDateTime limit = QDateTime::currentDateTime().addMSecs(qint64(-ageSeconds * 1000));
  for (const CloudEntry& entry : trash)
    if (entry.delDate < limit) _shred(entry.href, entry.fileNumber);
}

// Only raises the flag; a transfer under way ends when it next looks at it.
void MemoryStorage::cancel() { setCancelFlag(true); }

}  // namespace kc::testing
