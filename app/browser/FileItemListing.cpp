/*
 * Turns a request read from a node into a sorted list of new child nodes: one backend call, then a
 * pass over its entries. The path alone decides whether list() asks for the trash, a search or a
 * plain folder. For the length of that work list() lends its storage object to the Cancel, so that
 * another thread can stop the running call, and between entries it polls the same flag. A failed
 * or cancelled listing returns no nodes, even when some were already built.
 */
#include "FileItemListing.h"

#include <QFile>
#include <QFileInfo>

#include "AppLog.h"
#include "FileItemSort.h"
#include "Storage.h"
#include "ThumbnailFileManager.h"

namespace kc {

namespace {

const QString kSearchPrefix = QStringLiteral("Search:");
const QString kTrashPath = QStringLiteral("/Trash");

QString joined(const QString& folder, const QString& name) {
  // A folder that already ends in a slash gets no second one: "/" and "a" give "/a", "/Music" and
  // "a" give "/Music/a".
  return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + name;
}

// The path of a listed entry's node: in a folder the folder's path and the name; in the trash the
// backend's reference (the path before the deletion, which restore and shred take); in a search
// below a folder the entry's full path.
QString nodePath(const CloudEntry& entry, const QString& folder, bool plain, bool fromTrash) {
  if (plain) return joined(folder, entry.name);
  if (fromTrash) return entry.href.isEmpty() ? entry.path : entry.href;
  return entry.path.isEmpty() ? entry.href : entry.path;
}

bool stopsHere(const FileItemListing::Cancel& cancel) {
  if (!cancel.isCancelled()) return false;
  KC_LOG(nullptr, "updateChildren() canceled");
  return true;
}

bool isLeftOut(const FileItemListing::Request& request, const CloudEntry& entry) {
  if (!request.hidesUnfinishedUploads || !Storage::isUnfinishedUpload(entry)) return false;
  KC_LOG("", "updateChildren UP_OK_INCOMPLETE[name=%s]", qUtf8Printable(entry.name));
  return true;
}

// The cached thumbnail of a fresh file, only while the cache holds it for the file's date.
QByteArray cachedThumbnail(const FileItem& node) {
  if (node.thumbnailPath().isEmpty()) return {};
  const ThumbnailFileManager& cache = ThumbnailFileManager::sharedInstance();
  if (!cache.isEntry(node.thumbnailPath())) return {};
  const QString file = cache.getFullPath(node.thumbnailPath());
  if (!QFileInfo(file).isFile() || cache.getDate(node.thumbnailPath()) != node.modDate()) return {};
  KC_LOG(nullptr, "Load cached thumbnail: \"%s\"", qUtf8Printable(file));
  QFile image(file);
  // An image that cannot be opened counts as no thumbnail; the listing goes on without it.
  return image.open(QIODevice::ReadOnly) ? image.readAll() : QByteArray();
}

}  // namespace

void FileItemListing::Cancel::cancel() {
  // The flag is set before the lock is taken, and attach() reads it under the lock after storing
  // its object. So whichever side locks first, the stop is delivered: either this call finds the
  // object or attach() sees the flag. In the reverse order a cancel just before attach() could be
  // missed.
  cancelled_ = true;
  std::lock_guard lock(mutex_);
  stopStorage();
}

void FileItemListing::Cancel::attach(std::shared_ptr<Storage> storage, bool walksTree) {
  std::lock_guard lock(mutex_);
  storage_ = std::move(storage);
  walksTree_ = walksTree;
  if (cancelled_) stopStorage();
}

void FileItemListing::Cancel::stopStorage() {
  if (!storage_) return;
  // A walk of the tree stops between its calls; a single call ends at once with the cancel's code.
  if (walksTree_)
    storage_->cancelForGetListAll();
  else
    storage_->cancel();
}

void FileItemListing::Cancel::detach() {
  std::lock_guard lock(mutex_);
  // From here a cancel only sets the flag, and the Cancel no longer keeps the backend object
  // alive.
  storage_.reset();
}

FileItemListing::Request FileItemListing::Request::of(const FileItem::Ptr& node) {
  Request request;
  request.node = node;
  request.nodeParent = node->parent();
  request.path = node->path();
  request.name = node->name();
  request.searchStr = node->searchStr();
  request.isDirectory = node->isDirectory();
  request.hidesUnfinishedUploads = Storage::traits().listsUnfinishedUploads;
  return request;
}

FileItemListing::Result FileItemListing::list(const Request& request, Cancel& cancel) {
  const std::shared_ptr<Storage> storage = Storage::storage();
  if (!storage) return {};
  const bool isSearch = request.path.startsWith(kSearchPrefix);
  const QString searched = isSearch ? request.path.mid(kSearchPrefix.size()) : request.path;
  // "Search:/Trash" leaves "/Trash" here, so it is both a search and from the trash: it takes the
  // trash list, then filters it by name, and is not cancelled as a tree walk.
  const bool fromTrash = searched.startsWith(kTrashPath);
  cancel.attach(storage, isSearch && !fromTrash);
  // Detaches on every way out of list(), the early returns included.
  struct Detach {
    Cancel& cancel;
    ~Detach() { cancel.detach(); }
  } detach{cancel};

  QList<CloudEntry> entries;
  if (fromTrash) {
    entries = storage->getTrashList();
    if (const std::optional<Error> error = storage->error()) {
      // A cancelled call can also end with an error, so the flag is checked first to tell
      // Cancelled from Failed.
      if (stopsHere(cancel)) return {Outcome::Cancelled, {}};
      KC_LOG("", "Failed:Storage::getTrashList:[%s]", qUtf8Printable(error->description));
      return {};
    }
  } else if (isSearch) {
    entries = storage->getListAll(searched);
    if (const std::optional<Error> error = storage->error()) {
      if (stopsHere(cancel)) return {Outcome::Cancelled, {}};
      KC_LOG("", "Failed:Storage::getListAll:[%s]", qUtf8Printable(error->description));
      return {};
    }
  } else {
    entries = storage->getList(request.path);
    if (const std::optional<Error> error = storage->error()) {
      if (stopsHere(cancel)) return {Outcome::Cancelled, {}};
      KC_LOG("", "Failed:Storage::getList:[%s]", qUtf8Printable(error->description));
      return {};
    }
  }

  if (isSearch) {
    QList<CloudEntry> matches;
    for (const CloudEntry& entry : entries) {
      if (stopsHere(cancel)) return {Outcome::Cancelled, {}};
      // QString::contains() is true for an empty text, so without the first test an empty search
      // would match every entry.
      if (!request.searchStr.isEmpty() && entry.name.contains(request.searchStr, Qt::CaseInsensitive))
        matches.append(entry);
    }
    entries = matches;
  }

  // A search result's parent stands for the searched folder, not for the search node.
  const FileItem::Ptr searchedFolder =
      isSearch ? FileItem::make(searched, request.name, request.isDirectory, request.nodeParent) : nullptr;
  const bool plain = !isSearch && !fromTrash;
  Result result{Outcome::Complete, {}};
  for (const CloudEntry& entry : entries) {
    if (stopsHere(cancel)) return {Outcome::Cancelled, {}};
    if (isLeftOut(request, entry)) continue;
    const QString path = nodePath(entry, request.path, plain, fromTrash);
    FileItem::Ptr node =
        FileItem::make(path, entry.name, entry.isDirectory, isSearch ? nullptr : request.node);
    if (searchedFolder) node->ownParent(searchedFolder);
    // Comes before the thumbnail lookup, which needs the node's thumbnail path and date; make()
    // was given neither.
    node->takeEntry(entry);
    if (plain) node->setThumbnail(cachedThumbnail(*node));
    result.fresh.append(node);
  }
  FileItemSort::sort(result.fresh, SortKey::Name);
  return result;
}

}  // namespace kc
