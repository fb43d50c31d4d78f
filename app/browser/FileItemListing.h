// The pool half of a folder node's listing: from what the main thread read of the node (its path,
// name, kind and search text) to the fresh child nodes, sorted in the Finder's order. It asks a
// fresh backend object for the folder (getList), the trash (getTrashList) or, for a search, the
// whole tree below the searched folder (getListAll) and keeps the names that contain the search
// text, ignoring case. On the engine's storage a file whose upload never finished is left out. A
// plain folder's fresh file takes its thumbnail from the thumbnail cache while the cached date
// equals the file's.
//
// The fresh nodes are not published: the main thread merges them into the node's children
// (FileItemMerge) and only then does a view see them.
//
// Thread safety: list() runs on any thread and touches no published node. A Cancel is shared
// between the main thread and the listing: cancel() may come from any thread.
#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

#include "FileItem.h"

namespace kc {

class Storage;

class FileItemListing {
 public:
  // Stops a listing under way: list() reads the flag before each entry, and the backend call in
  // flight is cancelled on its backend object (a getListAll() between its calls, a getList() or
  // getTrashList() at once).
  class Cancel {
   public:
    void cancel();
    bool isCancelled() const { return cancelled_; }
    // A new listing starts uncancelled.
    void reset() { cancelled_ = false; }

   private:
    friend class FileItemListing;
    void attach(std::shared_ptr<Storage> storage, bool walksTree);
    void detach();
    void stopStorage();  // with mutex_ held

    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::shared_ptr<Storage> storage_;  // guarded by mutex_: the backend object of the running call
    bool walksTree_ = false;            // guarded by mutex_: the call is a getListAll()
  };

  // What the main thread read of the node to list.
  struct Request {
    FileItem::Ptr node;        // the parent of a plain listing's nodes
    FileItem::Ptr nodeParent;  // the parent of a search's searched folder
    QString path;
    QString name;
    QString searchStr;
    bool isDirectory = true;
    // Unfinished uploads are left out (where the backend lists them).
    bool hidesUnfinishedUploads = false;

    static Request of(const FileItem::Ptr& node);
  };

  enum class Outcome { Complete, Failed, Cancelled };
  struct Result {
    Outcome outcome = Outcome::Failed;
    QList<FileItem::Ptr> fresh;  // complete listings only, in the Finder's order
  };

  static Result list(const Request& request, Cancel& cancel);
};

}  // namespace kc
