// One node of the cloud file tree that a cloud file window shows: a folder, a file, a trash entry
// or a search (a folder-like node whose children are the matches of a name search below a folder).
//
// A folder lists its children lazily from the cloud, the first time they are asked for and again
// after needUpdate(). The listing itself (the backend calls and the new nodes it makes) runs on
// Dispatch's global pool; its result is merged into children() on the main thread, so the main
// thread is the only one that ever sees or changes a published child list. A node is never listed
// twice at once: a request while a listing runs waits for that listing, and when needUpdate() came
// after that listing started, for one more that starts when it ends. The merge goes by name and
// keeps the node objects whose name meets the same name at the same index, so their selection
// marks survive a refresh.
//
// Ownership: a parent owns its children; a child refers to its parent weakly, except the made-up
// parent of a search result (a node for the searched folder that nothing else holds), which its
// children own.
//
// Thread safety: main thread only, except cancelUpdateChildren(), which any thread may call (the
// flag is atomic and the running listing reads it before each entry and passes it to its backend
// object).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kc {

struct CloudEntry;

class FileItem : public std::enable_shared_from_this<FileItem> {
 public:
  using Ptr = std::shared_ptr<FileItem>;

  // A plain node; its icon is chosen here, from the name's extension (files) or the path (folders).
  static Ptr make(const QString& path, const QString& name, bool isDirectory, const Ptr& parent);
  // A search node: a folder node with its search text.
  static Ptr makeSearch(const QString& path, const QString& name, const QString& searchStr,
                        const Ptr& parent);
  // The top of the cloud ("/", named `name`, without parent): its children are folder nodes of the
  // given roots' paths and names, in their order, never a listing of the cloud's top folder, so
  // it offers what the sidebar offers, under the sidebar's names. A needUpdate() gives fresh
  // children (kept by name, as any merge) on the next request.
  static Ptr makeTop(const QString& name, const QList<Ptr>& roots);

  FileItem(const FileItem&) = delete;
  FileItem& operator=(const FileItem&) = delete;

  const QString& path() const;
  const QString& name() const;
  // After a rename in the cloud: the node takes the new name, and the path of that name in the
  // same folder, until a listing replaces it.
  void setRenamed(const QString& newName);
  const QString& searchStr() const;
  bool isDirectory() const;
  Ptr parent() const;
  // The image name of the node's icon.
  const QString& icon() const;
  const QString& kind() const;
  const QDateTime& modDate() const;
  quint64 size() const;
  std::optional<quint64> fileNumber() const;
  std::optional<int> upOKFlag() const;
  // The cloud path and size of the entry's thumbnail sibling; empty when it has none.
  const QString& thumbnailPath() const;
  quint64 thumbnailSize() const;
  // The loaded thumbnail as the encoded image file's bytes; empty until one is loaded.
  const QByteArray& thumbnail() const;
  void setThumbnail(const QByteArray& encodedImage);
  bool thumbnailPrepareFlag() const;
  void setThumbnailPrepareFlag(bool queued);
  // Set when a load found no thumbnail (no sibling in the cloud, a failed download, an image that
  // does not decode): the item shows its icon and is not tried again until a listing refreshes it.
  bool thumbnailUnavailable() const;
  void setThumbnailUnavailable(bool unavailable);
  // Set by the list view around a re-sort so that it can select the same items again.
  bool selectionMark() const;
  void setSelectionMark(bool marked);

  // The path begins with "/Trash", or the node was made below the trash (a trash entry's path is
  // its former path).
  bool isTrash() const;
  bool isSearch() const;       // the path begins with "Search:"
  bool isTrashSearch() const;  // the path begins with "Search:/Trash"
  // Made by makeTop(): a view of the sidebar's roots, not a folder of the cloud. Nothing is made,
  // uploaded, dropped or pasted into it, and its children, the roots themselves, are neither
  // renamed, deleted nor moved from it.
  bool isTop() const;
  // A folder that new items may be made, uploaded, pasted or dropped into as it is shown: not in
  // the trash (an entry's path is its former path), not a search (its path names no folder) and
  // not the top of the cloud.
  bool takesNewItems() const;
  // The folder holding the item: the path without its last component; for a trash entry the folder
  // it was deleted from, also where its backend reaches it by a reference of its own.
  QString place() const;

  // The children published on the main thread, in the order of the last merge (or of a sort in
  // place since). Empty until the first listing ended.
  const QList<Ptr>& children() const;
  // For the views' sort in place: the order only, never the membership.
  QList<Ptr>& childrenForSorting();
  // The folder children of children(), in order.
  QList<Ptr> childrenOfDir() const;
  // True while the node needs a listing: from its birth and after needUpdate() until a listing
  // that started after it ends complete. A failed or cancelled listing leaves it set, and so does
  // one that was under way when needUpdate() came.
  bool updateFlag() const;
  // Marks this node and every node of its loaded subtree as needing a listing (no listing now).
  void needUpdate();
  // Stops a listing of this node that runs now, at its next check. Any thread.
  void cancelUpdateChildren(bool cancel);

  // Lists the node when it needs it (or joins the listing under way) and then calls `done` on the
  // main thread, with true when children() is complete. A node that needs no listing, a file or
  // an entry of the trash (whose children are never listed: they stay empty) calls `done` at once.
  // Main thread.
  void updateChildren(std::function<void(bool complete)> done);
  // Lists every folder of the loaded subtree that needs it, then calls `done` on the main thread
  // (true when all of them completed); fileSize() and fileNum() are exact after that.
  void updateSubtree(std::function<void(bool complete)> done);

  // A file's size; for a folder the sum over its listed subtree.
  quint64 fileSize() const;
  // 1 for a file; for a folder the number of files in its listed subtree (folders not counted).
  quint64 fileNum() const;

  // The icon view's identity of the item: the MD5 of the thumbnail (32 hex digits, empty without
  // one), the path, and a digit for the sync state ("0", "1" in step with its synchronised local
  // copy, "2" being synced).
  QString imageUID() const;
  // The state digit of imageUID(); none for the trash and what lies in it.
  int syncState() const;
  const QString& imageTitle() const { return name(); }

 private:
  friend class FileItemListing;
  friend class FileItemMerge;
  struct Fields;

  FileItem();
  // A fresh node takes the listing record's fields (kind, date, size, numbers, thumbnail sibling).
  void takeEntry(const CloudEntry& entry);
  // A search result owns the made-up node of the searched folder that stands as its parent.
  void ownParent(const Ptr& parent);
  // The merge keeps this node in place of `fresh`: it takes fresh's fields and drops its thumbnail.
  void refreshFrom(const FileItem& fresh);
  void startListing();
  void finishListing(bool complete, const QList<Ptr>& fresh);

  std::shared_ptr<Fields> fields_;
};

}  // namespace kc
