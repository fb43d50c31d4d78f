#include "FileItem.h"

#include <QCryptographicHash>
#include <QMap>
#include <vector>

#include "CloudEntry.h"
#include "Dispatch.h"
#include "FileItemListing.h"
#include "FileItemMerge.h"
#include "FileSyncState.h"
#include "Properties.h"

namespace kc {

namespace {

const QString kUnknownFileIcon = QStringLiteral("icon_115_128");
const QString kFolderIcon = QStringLiteral("icon_27_128");

QString folderIcon(const QString& path) {
  static const QMap<QString, QString> rootIcons{
      {QStringLiteral("/Sync"), QStringLiteral("icon_18_128")},
      {QStringLiteral("/Desktop"), QStringLiteral("icon_41_128")},
      {QStringLiteral("/Documents"), QStringLiteral("icon_19_128")},
      {QStringLiteral("/Photos"), QStringLiteral("icon_21_128")},
      {QStringLiteral("/CameraUpload"), QStringLiteral("icon_26_128")},
      {QStringLiteral("/Music"), QStringLiteral("icon_22_128")},
      {QStringLiteral("/Movies"), QStringLiteral("icon_23_128")},
      {QStringLiteral("/Quillbox"), QStringLiteral("icon_25_128")},
      {QStringLiteral("/UserFolder"), QStringLiteral("icon_24_128")},
      {QStringLiteral("/Trash"), QStringLiteral("icon_20_128")},
  };
  return rootIcons.value(path, kFolderIcon);
}

// The text after the last dot of the name; none for a name that only begins with a dot.
QString extensionOf(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.mid(dot + 1) : QString();
}

QString fileIcon(const QString& name) {
  const QString extension = extensionOf(name.toLower());
  if (extension.isEmpty()) return kUnknownFileIcon;
  return Properties::sharedInstance()
      .icons()
      .value_or(QMap<QString, QString>())
      .value(extension, kUnknownFileIcon);
}

}  // namespace

struct FileItem::Fields {
  QString path;
  QString name;
  QString searchStr;
  bool isDirectory = false;
  // Made below the trash (a trash listing's entry, or a node under one): its path is the former
  // path, which restore and shred take, so the path cannot tell it is in the trash.
  bool belowTrash = false;
  // The path the listing gave the entry; for a trash entry that a backend reaches by a reference
  // of its own, the path it was deleted from.
  QString listedPath;
  std::weak_ptr<FileItem> parent;
  Ptr ownedParent;  // only a search result's made-up parent
  QString icon;
  QString kind;
  QDateTime modDate;
  quint64 size = 0;
  std::optional<quint64> fileNumber;
  std::optional<int> upOKFlag;
  QString thumbnailPath;
  quint64 thumbnailSize = 0;
  QByteArray thumbnail;
  bool thumbnailPrepareFlag = false;
  bool thumbnailUnavailable = false;
  bool selectionMark = false;

  QList<Ptr> children;
  // The top of the cloud: its children are folders of these paths and names, never listed.
  std::optional<QList<std::pair<QString, QString>>> fixedFolders;
  bool updateFlag = true;
  // Bumped by needUpdate(); a listing clears updateFlag only when no needUpdate() came after its
  // start, since it may have read the folder before the change.
  quint64 updateGeneration = 0;
  quint64 listedGeneration = 0;
  // The listing under way: those waiting for it (empty while none runs).
  bool listing = false;
  std::vector<std::function<void(bool)>> waiters;
  // Someone asked for the children after the running listing was cancelled: list again after it.
  bool listAgain = false;
  // Someone asked for the children after a needUpdate() that came since the running listing
  // started, which may have read the folder before the change: once it ends complete, list again
  // and answer every waiter after that listing. A cancel still ends them all.
  bool listAfterUpdate = false;
  // Shared with the pool's listing; never replaced, so any thread may reach it.
  const std::shared_ptr<FileItemListing::Cancel> cancel = std::make_shared<FileItemListing::Cancel>();
};

FileItem::FileItem() : fields_(std::make_shared<Fields>()) {}

FileItem::Ptr FileItem::make(const QString& path, const QString& name, bool isDirectory, const Ptr& parent) {
  Ptr node(new FileItem());
  Fields& f = *node->fields_;
  f.path = path;
  f.name = name;
  f.isDirectory = isDirectory;
  f.parent = parent;
  f.belowTrash = parent && parent->isTrash();
  f.icon = isDirectory ? folderIcon(path) : fileIcon(name);
  return node;
}

FileItem::Ptr FileItem::makeSearch(const QString& path, const QString& name, const QString& searchStr,
                                   const Ptr& parent) {
  Ptr node = make(path, name, true, parent);
  node->fields_->searchStr = searchStr;
  return node;
}

FileItem::Ptr FileItem::makeTop(const QString& name, const QList<Ptr>& roots) {
  Ptr node = make(QStringLiteral("/"), name, true, nullptr);
  QList<std::pair<QString, QString>> folders;
  for (const Ptr& root : roots) folders.append({root->path(), root->name()});
  node->fields_->fixedFolders = std::move(folders);
  return node;
}

const QString& FileItem::path() const { return fields_->path; }
const QString& FileItem::name() const { return fields_->name; }

void FileItem::setRenamed(const QString& newName) {
  QString& path = fields_->path;
  path = path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + newName;
  fields_->name = newName;
}
const QString& FileItem::searchStr() const { return fields_->searchStr; }
bool FileItem::isDirectory() const { return fields_->isDirectory; }
FileItem::Ptr FileItem::parent() const { return fields_->parent.lock(); }
const QString& FileItem::icon() const { return fields_->icon; }
const QString& FileItem::kind() const { return fields_->kind; }
const QDateTime& FileItem::modDate() const { return fields_->modDate; }
quint64 FileItem::size() const { return fields_->size; }
std::optional<quint64> FileItem::fileNumber() const { return fields_->fileNumber; }
std::optional<int> FileItem::upOKFlag() const { return fields_->upOKFlag; }
const QString& FileItem::thumbnailPath() const { return fields_->thumbnailPath; }
quint64 FileItem::thumbnailSize() const { return fields_->thumbnailSize; }
const QByteArray& FileItem::thumbnail() const { return fields_->thumbnail; }
void FileItem::setThumbnail(const QByteArray& encodedImage) { fields_->thumbnail = encodedImage; }
bool FileItem::thumbnailPrepareFlag() const { return fields_->thumbnailPrepareFlag; }
void FileItem::setThumbnailPrepareFlag(bool queued) { fields_->thumbnailPrepareFlag = queued; }
bool FileItem::thumbnailUnavailable() const { return fields_->thumbnailUnavailable; }
void FileItem::setThumbnailUnavailable(bool unavailable) { fields_->thumbnailUnavailable = unavailable; }
bool FileItem::selectionMark() const { return fields_->selectionMark; }
void FileItem::setSelectionMark(bool marked) { fields_->selectionMark = marked; }

bool FileItem::isTrash() const {
  return fields_->belowTrash || fields_->path.startsWith(QLatin1String("/Trash"));
}
bool FileItem::isSearch() const { return fields_->path.startsWith(QLatin1String("Search:")); }
bool FileItem::isTrashSearch() const { return fields_->path.startsWith(QLatin1String("Search:/Trash")); }
bool FileItem::isTop() const { return fields_->fixedFolders.has_value(); }
bool FileItem::takesNewItems() const { return isDirectory() && !isTrash() && !isSearch() && !isTop(); }

QString FileItem::place() const {
  const QString& path = isTrash() && !fields_->listedPath.isEmpty() ? fields_->listedPath : fields_->path;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QString();
  return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

const QList<FileItem::Ptr>& FileItem::children() const { return fields_->children; }
QList<FileItem::Ptr>& FileItem::childrenForSorting() { return fields_->children; }

QList<FileItem::Ptr> FileItem::childrenOfDir() const {
  QList<Ptr> folders;
  for (const Ptr& child : fields_->children)
    if (child->isDirectory()) folders.append(child);
  return folders;
}

bool FileItem::updateFlag() const { return fields_->updateFlag; }

void FileItem::needUpdate() {
  fields_->updateFlag = true;
  ++fields_->updateGeneration;
  for (const Ptr& child : fields_->children) child->needUpdate();
}

void FileItem::cancelUpdateChildren(bool cancel) {
  if (cancel)
    fields_->cancel->cancel();
  else
    fields_->cancel->reset();
}

void FileItem::updateChildren(std::function<void(bool complete)> done) {
  Fields& f = *fields_;
  // A file has no children to list, nor has an entry of the trash: only the trash's top level is
  // ever shown, and a folder entry's former path may hold a live folder by now.
  if (!f.isDirectory || f.belowTrash || (!f.listing && !f.updateFlag)) {
    done(true);
    return;
  }
  f.waiters.push_back(std::move(done));
  if (!f.listing) {
    startListing();
  } else if (f.cancel->isCancelled()) {
    f.listAgain = true;
  } else if (f.listedGeneration != f.updateGeneration) {
    f.listAfterUpdate = true;
  }
}

void FileItem::startListing() {
  Fields& f = *fields_;
  f.listing = true;
  f.listAgain = false;
  f.listAfterUpdate = false;
  f.listedGeneration = f.updateGeneration;
  f.cancel->reset();
  if (f.fixedFolders) {
    QList<Ptr> fresh;
    for (const auto& [path, name] : *f.fixedFolders) fresh.append(make(path, name, true, shared_from_this()));
    finishListing(true, fresh);
    return;
  }
  const FileItemListing::Request request = FileItemListing::Request::of(shared_from_this());
  const std::shared_ptr<FileItemListing::Cancel> cancel = f.cancel;
  Dispatch::async([request, cancel] {
    FileItemListing::Result result = FileItemListing::list(request, *cancel);
    Dispatch::mainAsync([node = request.node, result = std::move(result)] {
      node->finishListing(result.outcome == FileItemListing::Outcome::Complete, result.fresh);
    });
  });
}

void FileItem::finishListing(bool complete, const QList<Ptr>& fresh) {
  Fields& f = *fields_;
  // A cancel that came after the pool's last check still wins: the node was left.
  complete = complete && !f.cancel->isCancelled();
  if (complete) {
    FileItemMerge::merge(f.children, fresh);
    if (f.listedGeneration == f.updateGeneration) f.updateFlag = false;
  }
  if (complete ? f.listAfterUpdate : f.listAgain) {
    startListing();
    return;
  }
  f.listing = false;
  f.cancel->reset();
  const std::vector<std::function<void(bool)>> waiters = std::move(f.waiters);
  f.waiters.clear();
  for (const std::function<void(bool)>& waiter : waiters) waiter(complete);
}

void FileItem::updateSubtree(std::function<void(bool complete)> done) {
  const Ptr self = shared_from_this();
  updateChildren([self, done = std::move(done)](bool complete) {
    const QList<Ptr> folders = self->childrenOfDir();
    if (!complete || folders.isEmpty()) {
      done(complete);
      return;
    }
    struct Pending {
      qsizetype left;
      bool complete = true;
    };
    const auto pending = std::make_shared<Pending>(Pending{folders.size()});
    for (const Ptr& folder : folders) {
      folder->updateSubtree([pending, done](bool folderComplete) {
        pending->complete = pending->complete && folderComplete;
        if (--pending->left == 0) done(pending->complete);
      });
    }
  });
}

quint64 FileItem::fileSize() const {
  if (!fields_->isDirectory) return fields_->size;
  quint64 total = 0;
  for (const Ptr& child : fields_->children) total += child->fileSize();
  return total;
}

quint64 FileItem::fileNum() const {
  if (!fields_->isDirectory) return 1;
  quint64 total = 0;
  for (const Ptr& child : fields_->children) total += child->fileNum();
  return total;
}

int FileItem::syncState() const {
  // A trash entry's path is its former path, where a live local copy may lie: it is not synced.
  if (isTrash() || isTrashSearch()) return FileSyncState::kNone;
  return FileSyncState::of(fields_->path, fields_->modDate);
}

QString FileItem::imageUID() const {
  const QString hash =
      fields_->thumbnail.isEmpty()
          ? QString()
          : QString::fromLatin1(
                QCryptographicHash::hash(fields_->thumbnail, QCryptographicHash::Md5).toHex());
  return hash + fields_->path + QString::number(syncState());
}

void FileItem::takeEntry(const CloudEntry& entry) {
  Fields& f = *fields_;
  f.listedPath = entry.path;
  f.kind = entry.kind;
  f.modDate = entry.modDate;
  f.size = entry.size;
  f.fileNumber = entry.fileNumber;
  f.upOKFlag = entry.upOKFlag;
  if (entry.thumbnail) {
    f.thumbnailPath = entry.thumbnail->path.isEmpty() ? entry.thumbnail->href : entry.thumbnail->path;
    f.thumbnailSize = entry.thumbnail->size;
  }
}

void FileItem::ownParent(const Ptr& parent) {
  fields_->ownedParent = parent;
  fields_->parent = parent;
  fields_->belowTrash = parent->isTrash();
}

void FileItem::refreshFrom(const FileItem& fresh) {
  Fields& f = *fields_;
  const Fields& from = *fresh.fields_;
  f.path = from.path;
  f.name = from.name;
  f.listedPath = from.listedPath;
  f.kind = from.kind;
  f.modDate = from.modDate;
  f.size = from.size;
  f.icon = from.icon;
  f.isDirectory = from.isDirectory;
  f.fileNumber = from.fileNumber;
  f.upOKFlag = from.upOKFlag;
  f.thumbnailPath = from.thumbnailPath;
  f.thumbnailSize = from.thumbnailSize;
  f.thumbnail.clear();
  f.thumbnailPrepareFlag = false;
  f.thumbnailUnavailable = false;
}

}  // namespace kc
