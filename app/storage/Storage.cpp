/*
 * Picks the backend for the server's current storage type, tracks the objects it makes, and builds
 * the public file operations on underscore-named primitives such as _getList(). A backend must be
 * registered before storage() or login() is called; otherwise the session-end hook is raised.
 * Operations report failure through error() rather than a return value, so the tree walk and the
 * thumbnail pairing read it after each step. Backends, hooks and the object table each have their
 * own mutex, and backend functions, hooks and cancel() are called with none of these held.
 */
#include "Storage.h"

#include <QMap>
#include <QSet>
#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "AppLog.h"
#include "FatalAlert.h"
#include "Server.h"
#include "StorageError.h"
#include "Validator.h"

namespace kc {
namespace {

struct Slot {
  std::weak_ptr<Storage> object;
  bool taken = false;
};

// The live objects. A slot is freed by its object's destructor only, so an object that is being
// destroyed (already expired) never loses its slot to a newer one.
struct InstanceTable {
  std::mutex Lock;
  std::array<Slot, Storage::kTableSize> Storages;  // guarded by Lock
};

// Built on first use; C++ makes the initialisation of a local static safe when several threads
// arrive at once.
InstanceTable& instanceTable() {
  static InstanceTable table;
  return table;
}

std::mutex backendsMutex;
QMap<qint64, StorageBackend> backends;  // guarded by backendsMutex

// Hands out a copy, so callers run make, login or logout after the lock is released. An entry
// without a make function counts as not registered.
std::optional<StorageBackend> backendFor(qint64 storageType) {
  std::lock_guard lock(backendsMutex);
  const auto it = backends.constFind(storageType);
  if (it == backends.constEnd() || !it->make) return std::nullopt;
  return *it;
}

// Nothing installed: nothing follows the end of a session.
class NoStorageSessionHooks : public StorageSessionHooks {
 public:
  void storageSessionEnded(StorageSessionEnd) override {}
};

std::mutex hooksMutex;
std::shared_ptr<StorageSessionHooks> sessionHooks =
    std::make_shared<NoStorageSessionHooks>();  // guarded by hooksMutex

// The hook runs before the error is returned. storage() drops that error and returns null, while
// login() and logout() pass it on.
Error raiseInvalidStorageType(qint64 storageType) {
  KC_LOG("", "Invalid storage type");
  Storage::raiseSessionEnd(StorageSessionEnd::UnknownStorageType);
  return StorageError::unknownStorageType(storageType);
}

// Walks the entries in order: those whose key ends in "$thumb" are kept aside, every other one
// is returned with its sibling's record as `thumbnail` when there is one.
QList<CloudEntry> foldThumbnails(const QList<CloudEntry>& entries, QString CloudEntry::*key) {
  QMap<QString, std::shared_ptr<const CloudEntry>> siblings;
  QList<CloudEntry> items;
  for (const CloudEntry& entry : entries) {
    if ((entry.*key).endsWith(Storage::kThumbnailSuffix))
      siblings.insert(entry.*key, std::make_shared<const CloudEntry>(entry));
    else
      items.append(entry);
  }
  for (CloudEntry& item : items) item.thumbnail = siblings.value(item.*key + Storage::kThumbnailSuffix);
  return items;
}

}  // namespace

std::shared_ptr<StorageSessionHooks> StorageSessionHooks::none() {
  return std::make_shared<NoStorageSessionHooks>();
}

// Returns null for an unregistered storage type, so callers must check the result.
std::shared_ptr<Storage> Storage::storage() {
  const qint64 storageType = Server::sharedInstance().storageType();
  const std::optional<StorageBackend> backend = backendFor(storageType);
  if (!backend) {
    raiseInvalidStorageType(storageType);
    return nullptr;
  }
  std::shared_ptr<Storage> object = backend->make();
  object->setPauseFlag(false);
  InstanceTable& table = instanceTable();
  std::lock_guard lock(table.Lock);
  // Takes the first free slot and tells the object its index, which the destructor needs to free
  // it. If all kTableSize slots are taken, the object is still returned but stays untracked:
  // cancelAll() and liveObjectCount() do not see it.
  for (int slot = 0; slot < kTableSize; ++slot) {
    if (table.Storages[slot].taken) continue;
    table.Storages[slot] = {object, true};
    object->tableSlot_ = slot;
    break;
  }
  return object;
}

std::optional<Error> Storage::login() {
  KC_LOG("", "[login storage]");
  const qint64 storageType = Server::sharedInstance().storageType();
  const std::optional<StorageBackend> backend = backendFor(storageType);
  if (!backend) return raiseInvalidStorageType(storageType);
  // A backend without a login function counts as logged in; the flag is set only when there is no
  // error.
  std::optional<Error> error = backend->login ? backend->login() : std::nullopt;
  if (!error) Server::sharedInstance().setStorageLoginFlag(true);
  return error;
}

// Does nothing unless the login flag is set. Once the backend has been asked, the flag is cleared
// even if its logout failed, so a second call returns at once; the error is still passed back.
std::optional<Error> Storage::logout() {
  if (!Server::sharedInstance().storageLoginFlag()) return std::nullopt;
  const qint64 storageType = Server::sharedInstance().storageType();
  const std::optional<StorageBackend> backend = backendFor(storageType);
  if (!backend) return raiseInvalidStorageType(storageType);
  KC_LOG("", "[logout storage]start");
  std::optional<Error> error = backend->logout ? backend->logout() : std::nullopt;
  Server::sharedInstance().setStorageLoginFlag(false);
  KC_LOG("", "[logout storage]end");
  return error;
}

void Storage::cancelAll() {
  // Strong references are gathered under the lock and used after it. One of them may turn out to
  // be the last, and ~Storage() takes the same non-recursive mutex, so releasing it inside the
  // locked block would deadlock.
  std::vector<std::shared_ptr<Storage>> live;
  {
    InstanceTable& table = instanceTable();
    std::lock_guard lock(table.Lock);
    for (const Slot& slot : table.Storages)
      if (std::shared_ptr<Storage> object = slot.object.lock()) live.push_back(std::move(object));
  }
  for (const std::shared_ptr<Storage>& object : live) object->cancel();
}

// An unregistered type gives default traits and, unlike storage() and login(), does not raise the
// session end.
StorageTraits Storage::traits() {
  const std::optional<StorageBackend> backend = backendFor(Server::sharedInstance().storageType());
  return backend ? backend->traits : StorageTraits{};
}

void Storage::registerBackend(qint64 storageType, StorageBackend backend) {
  std::lock_guard lock(backendsMutex);
  backends.insert(storageType, std::move(backend));
}

void Storage::resetBackends() {
  {
    std::lock_guard lock(backendsMutex);
    backends.clear();
  }
  setHooks(StorageSessionHooks::none());
}

// The pointer must not be null, since raiseSessionEnd() calls through it unchecked; pass
// StorageSessionHooks::none() to install nothing.
void Storage::setHooks(std::shared_ptr<StorageSessionHooks> hooks) {
  std::lock_guard lock(hooksMutex);
  sessionHooks = std::move(hooks);
}

// Copies the pointer out first, so a hook may itself call setHooks() without deadlocking, and the
// hooks object stays alive during the call even if it is replaced meanwhile.
void Storage::raiseSessionEnd(StorageSessionEnd reason) {
  std::shared_ptr<StorageSessionHooks> hooks;
  {
    std::lock_guard lock(hooksMutex);
    hooks = sessionHooks;
  }
  hooks->storageSessionEnded(reason);
}

// Counts taken slots rather than unexpired pointers, so an object whose destructor has not yet
// reached the table is still included.
int Storage::liveObjectCount() {
  InstanceTable& table = instanceTable();
  std::lock_guard lock(table.Lock);
  return int(std::count_if(table.Storages.begin(), table.Storages.end(),
                           [](const Slot& slot) { return slot.taken; }));
}

bool Storage::isUnfinishedUpload(const CloudEntry& entry) {
  return !entry.isDirectory && entry.upOKFlag == 0;
}

// Two kinds of error qualify. A StorageError must have type 3 and code 507, so type 3 with code
// 404 gives false. Any other error must carry kStorageOver in one of the two backend domains,
// because the same number in another domain may mean something else.
bool Storage::meansStorageFull(const Error& error) {
  constexpr long kHttpStatus = 3;
  constexpr int kInsufficientStorage = 507;
  if (StorageError::isStorageError(error))
    return StorageError::type(error) == kHttpStatus && error.code == kInsufficientStorage;
  return error.code == StorageCode::kStorageOver &&
         (error.domain == StorageDomain::kOrvanta || error.domain == StorageDomain::kMorvane);
}

Storage::~Storage() {
  InstanceTable& table = instanceTable();
  std::lock_guard lock(table.Lock);
  if (tableSlot_ >= 0) table.Storages[tableSlot_] = {};
}

std::optional<Error> Storage::error() const {
  std::lock_guard lock(errorMutex_);
  return error_;
}

void Storage::setError(std::optional<Error> error) {
  std::lock_guard lock(errorMutex_);
  error_ = std::move(error);
}

// Calls the step hook with 0, then polls every 100 ms while paused. Cancelling also ends the wait,
// and nothing is returned to tell the two apart, so the caller has to check the cancel flag
// itself.
void Storage::waitBeforeStep() {
  constexpr std::chrono::milliseconds kPauseStep(100);
  if (stepHook_) stepHook_(0);
  while (pauseFlag() && !cancelFlag()) std::this_thread::sleep_for(kPauseStep);
}

void Storage::stepDone(quint64 bytes) {
  if (stepHook_) stepHook_(bytes);
}

QList<CloudEntry> Storage::getList(const QString& path) {
  return foldThumbnails(_getList(path), &CloudEntry::path);
}

// Clears the error and the cancel flag first, because the walk takes either one as a reason to
// stop. On failure the tree may hold the part finished so far, so check error() before relying on
// it. With a null `unlisted`, a folder that is not found fails the whole listing instead of being
// skipped.
QList<CloudEntry> Storage::getListAll(const QString& path, QStringList* unlisted) {
  setError(std::nullopt);
  cancelFlagForGetListAll_ = false;
  QList<CloudEntry> tree;
  appendAllBelow(path, tree, unlisted);
  return tree;
}

bool Storage::isNotFound(const Error&) const { return false; }

// Appends in place, each folder before what it holds, so a deep tree is never copied level by level.
void Storage::appendAllBelow(const QString& path, QList<CloudEntry>& tree, QStringList* unlisted) {
  const QList<CloudEntry> children = getList(path);
  if (error()) {
    KC_LOG("", "Failed:Storage::getList:[%s]", qUtf8Printable(path));
    return;
  }
  tree.reserve(tree.size() + children.size());
  // Names the folder holds more than once: which of the items a path names cannot be told.
  QSet<QString> shared;
  QSet<QString> seen;
  for (const CloudEntry& child : children)
    if (seen.contains(child.name))
      shared.insert(child.name);
    else
      seen.insert(child.name);
  for (const CloudEntry& child : children) {
    // Looked at before each child. Cancelling is reported as an error so that every level above
    // unwinds the same way as for a failed listing.
    if (cancelFlagForGetListAll_) {
      KC_LOG("", "canceled");
      setError(StorageError::cancelled(errorDomain()));
      return;
    }
    // A folder whose name is not one path component, or is shared, is listed without what it
    // holds: its path would name another folder, or one of several (".." may even name this
    // folder's parent, over and over).
    if (!child.isDirectory || !Validator::isSafeLocalName(child.name) || shared.contains(child.name)) {
      tree.append(child);
      continue;
    }
    const QString childPath = path + QLatin1Char('/') + child.name;
    // Kept as an index because the recursion appends to the same list and may reallocate it, which
    // would leave a reference or pointer dangling.
    const qsizetype folderIndex = tree.size();
    tree.append(child);
    appendAllBelow(childPath, tree, unlisted);
    if (unlisted && error() && isNotFound(*error())) {
      // Listed by its folder, yet not there when listed itself: a name the service cannot find
      // again, such as one ending in "/".
      KC_LOG("", "Skipped:folder that cannot be listed[path=%s]", qUtf8Printable(childPath));
      unlisted->append(childPath);
      // Left set, the error would make the level above treat this whole parent folder as failed.
      // The skipped folder's own entry stays in the tree, without a modDateAlt.
      setError(std::nullopt);
      continue;
    }
    if (error()) {
      if (error()->code != StorageCode::kCancelled)
        KC_LOG("", "Failed:Storage::getListAll:[%s]", qUtf8Printable(childPath));
      // Drops the folder and everything appended after it. The error stays set, so each enclosing
      // folder is dropped in turn: if "b/c" fails, "c" goes, then "b", while a sibling "a" listed
      // earlier remains.
      tree.resize(folderIndex);  // as before: a folder whose listing failed is not part of the tree
      return;
    }
    // Everything from folderIndex + 1 to the end lies below this folder, at any depth, since later
    // siblings are not appended yet. A folder dated 1 March holding a file dated 5 March gets 5
    // March as modDateAlt. Invalid dates are passed over, and modDate itself is left alone.
    QDateTime newest = child.modDate;
    for (qsizetype i = folderIndex + 1; i < tree.size(); ++i) {
      const QDateTime& below = tree.at(i).modDate;
      if (below.isValid() && (!newest.isValid() || below > newest)) newest = below;
    }
    tree[folderIndex].modDateAlt = newest;
  }
}

QList<CloudEntry> Storage::getTrashList() { return foldedTrashList(); }

// Trash entries are paired by href, where getList() pairs by path.
QList<CloudEntry> Storage::foldedTrashList() { return foldThumbnails(_getTrashList(), &CloudEntry::href); }

std::optional<QString> Storage::trashThumbnailOf(const QString& path) { return path + kThumbnailSuffix; }

void Storage::mkdir(const QString& path, const QDateTime& modDate) { _mkdir(path, modDate); }

void Storage::remove(const QString& path, bool shred) {
  withThumbnailSibling([&](bool sibling) { _remove(sibling ? path + kThumbnailSuffix : path, shred); });
}

// Both names get the suffix, so the pair still matches in foldThumbnails(): "a.jpg" to "b.jpg"
// also takes "a.jpg$thumb" to "b.jpg$thumb".
void Storage::rename(const QString& path, const QString& newName) {
  withThumbnailSibling([&](bool sibling) {
    if (sibling)
      _rename(path + kThumbnailSuffix, newName + kThumbnailSuffix);
    else
      _rename(path, newName);
  });
}

void Storage::move(const QString& path, const QString& dstCloudParentPath) {
  withThumbnailSibling(
      [&](bool sibling) { _move(sibling ? path + kThumbnailSuffix : path, dstCloudParentPath); });
}

void Storage::restore(const QString& path, std::optional<quint64> fileNumber) {
  withTrashThumbnail(path, fileNumber, &Storage::_restore);
}

void Storage::shred(const QString& path, std::optional<quint64> fileNumber) {
  withTrashThumbnail(path, fileNumber, &Storage::_shred);
}

// The sibling has a trash number of its own, so it is found by its path rather than by the
// item's number.
void Storage::withTrashThumbnail(const QString& path, std::optional<quint64> fileNumber,
                                 TrashPrimitive primitive) {
  // Without a thumbnail path the second step does nothing, and only the item itself is handled.
  const std::optional<QString> thumbnail = trashThumbnailOf(path);
  withThumbnailSibling([&](bool sibling) {
    if (!sibling)
      (this->*primitive)(path, fileNumber);
    else if (thumbnail)
      (this->*primitive)(*thumbnail, std::nullopt);
  });
}

void Storage::shredAll() { _shredAll(); }

StorageInfo Storage::getStorageInfo() { return _getStorageInfo(); }

// Runs the step for the item, then for its thumbnail. If the item fails, its error is kept and the
// thumbnail is not touched. An error from the second step is discarded, since many items have no
// thumbnail, so error() afterwards speaks for the item alone.
void Storage::withThumbnailSibling(const std::function<void(bool sibling)>& step) {
  step(false);
  if (error()) return;
  step(true);
  setError(std::nullopt);
}

// Logs in again with the stored credentials once the expiration has passed; an invalid date counts
// as no expiration. Lack of network is tolerated and leaves things as they are, while any other
// login failure is treated as fatal.
void Storage::checkExpiration() {
  Server& server = Server::sharedInstance();
  const QDateTime expiration = server.expiration();
  if (!expiration.isValid() || expiration >= QDateTime::currentDateTimeUtc()) return;
  const std::optional<Error> failure = server.login(server.loginID(), server.password());
  if (!failure) return;
  KC_LOG("", "Failed:Server::login:password:[err=%d]", failure->code);
  if (failure->code != Server::kNoNetwork) alertFatalError();
}

void Storage::alertFatalError() { FatalAlert::showAndExit(); }

}  // namespace kc
