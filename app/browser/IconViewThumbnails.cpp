#include "IconViewThumbnails.h"

#include <QBuffer>
#include <QImage>
#include <atomic>
#include <mutex>

#include "Dispatch.h"
#include "Storage.h"

namespace kc {

struct IconViewThumbnails::Fetch {
  explicit Fetch(const FileItem::Ptr& node)
      : item(node), path(node->thumbnailPath()), size(node->thumbnailSize()), modDate(node->modDate()) {}

  // Whoever sets it first owns the fetch: the pool, which runs it, or dropQueued(), which drops it.
  bool claim() { return !claimed.exchange(true); }
  // A listing may have refreshed the item meanwhile: a thumbnail of another sibling, or of an
  // older version of the file, is not its own.
  bool isFor(const FileItem& node) const {
    return node.thumbnailPath() == path && node.thumbnailSize() == size && node.modDate() == modDate;
  }
  void cancel() {
    std::lock_guard lock(mutex);
    cancelled = true;
    if (storage) storage->cancel();
  }

  // The item is locked on the main thread only; the rest is fixed at creation.
  const std::weak_ptr<FileItem> item;
  const QString path;
  const quint64 size;
  const QDateTime modDate;
  std::atomic<bool> claimed{false};
  std::mutex mutex;
  std::shared_ptr<Storage> storage;  // guarded by mutex; the running fetch's
  bool cancelled = false;            // guarded by mutex
};

IconViewThumbnails::IconViewThumbnails(std::function<void()> landed) : landed_(std::move(landed)) {
  pool_->setMaxThreadCount(kMaxConcurrentFetches);
}

IconViewThumbnails::~IconViewThumbnails() {
  pool_->clear();
  for (const std::shared_ptr<Fetch>& fetch : fetches_) fetch->cancel();
  // A cancelled fetch still waits for its server's next answer: the pool ends on the global queue,
  // so that closing a window never waits for the network.
  Dispatch::async([pool = pool_] { pool->waitForDone(); });
}

void IconViewThumbnails::request(const FileItem::Ptr& item) {
  if (!item || !item->thumbnail().isEmpty() || item->thumbnailPath().isEmpty() ||
      item->thumbnailUnavailable() || item->thumbnailPrepareFlag())
    return;
  item->setThumbnailPrepareFlag(true);
  const auto fetch = std::make_shared<Fetch>(item);
  fetches_.append(fetch);
  pool_->start([this, fetch, alive = std::weak_ptr<bool>(alive_)] { run(fetch, alive, this); });
}

void IconViewThumbnails::run(const std::shared_ptr<Fetch>& fetch, const std::weak_ptr<bool>& alive,
                             IconViewThumbnails* self) {
  if (!fetch->claim()) return;
  const std::shared_ptr<Storage> storage = Storage::storage();
  {
    std::lock_guard lock(fetch->mutex);
    if (fetch->cancelled) return;
    fetch->storage = storage;
  }
  const QImage image = storage->getThumnbnailAtPath(fetch->path, fetch->size, fetch->modDate);
  // Encoded here, off the main thread: the item keeps the image file's bytes.
  QByteArray encoded;
  if (!image.isNull()) {
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) encoded.clear();
  }
  {
    std::lock_guard lock(fetch->mutex);
    fetch->storage.reset();
  }
  // `self` is touched on the main thread only, where it is destroyed: alive tells whether it still is.
  Dispatch::mainAsync([self, fetch, alive, encoded] {
    if (!alive.expired()) self->apply(fetch, encoded);
  });
}

void IconViewThumbnails::apply(const std::shared_ptr<Fetch>& fetch, const QByteArray& encodedImage) {
  fetches_.removeOne(fetch);
  const FileItem::Ptr item = fetch->item.lock();
  if (!item || !fetch->isFor(*item)) return;
  item->setThumbnailPrepareFlag(false);
  if (encodedImage.isEmpty())
    item->setThumbnailUnavailable(true);
  else
    item->setThumbnail(encodedImage);
  if (landed_) landed_();
}

void IconViewThumbnails::dropQueued() {
  pool_->clear();
  QList<std::shared_ptr<Fetch>> running;
  for (const std::shared_ptr<Fetch>& fetch : fetches_) {
    if (!fetch->claim()) {
      running.append(fetch);
      continue;
    }
    if (const FileItem::Ptr item = fetch->item.lock(); item && fetch->isFor(*item))
      item->setThumbnailPrepareFlag(false);
  }
  fetches_ = running;
}

}  // namespace kc
