// The thumbnails of one window's icon view, fetched lazily, only for the items the view asks for,
// on the window's own pool of at most kMaxConcurrentFetches threads.
//
// request() is the item request: an item that has a thumbnail, has no thumbnail sibling in the
// cloud or was found to have none usable is left as it is (the view draws its icon); otherwise,
// unless a fetch for it is queued or running already (its thumbnailPrepareFlag), a fetch is
// queued. Each fetch takes a fresh Storage and asks getThumnbnailAtPath() for the sibling, so the
// thumbnail cache answers when it holds the sibling for the item's date and the cloud otherwise.
// The result is applied to the item on the main thread: its thumbnail (or the mark that it has
// none usable), its flag cleared, and then `landed` runs. A result for an item that a listing has
// refreshed meanwhile with another sibling, size or date is dropped: a later fetch is its own.
//
// dropQueued() is what a navigation does: fetches still queued never run and their items' flags
// are cleared at once, so that the items are fetched again when a view asks for them (Back and
// Forward show them again); running fetches finish and update their items. The destructor drops
// the queued fetches and cancels the running ones without waiting for them: their results are
// dropped, and the pool goes once they have ended.
//
// Thread safety: main thread only. The fetches run on the pool and reach the main thread only
// through the main queue, never waiting for it; a result that arrives after this object is gone
// is dropped.
#pragma once

#include <QList>
#include <QThreadPool>
#include <functional>
#include <memory>

#include "FileItem.h"

namespace kc {

class IconViewThumbnails {
 public:
  static constexpr int kMaxConcurrentFetches = 3;

  explicit IconViewThumbnails(std::function<void()> landed);
  ~IconViewThumbnails();
  IconViewThumbnails(const IconViewThumbnails&) = delete;
  IconViewThumbnails& operator=(const IconViewThumbnails&) = delete;

  void request(const FileItem::Ptr& item);
  void dropQueued();

 private:
  struct Fetch;
  // On the pool; it may outlive the object, so it reaches `self` only through the main queue.
  static void run(const std::shared_ptr<Fetch>& fetch, const std::weak_ptr<bool>& alive,
                  IconViewThumbnails* self);
  void apply(const std::shared_ptr<Fetch>& fetch, const QByteArray& encodedImage);

  const std::function<void()> landed_;
  // Fetches queued or running, oldest first.
  QList<std::shared_ptr<Fetch>> fetches_;
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Shared with the global queue's task that waits for it once this object is gone.
  const std::shared_ptr<QThreadPool> pool_ = std::make_shared<QThreadPool>();
};

}  // namespace kc
