/*
 * Runs the preview of the selected item: preview() fills in the item's lines and starts a worker
 * per kind on the pool, each worker downloads and reads its own temporary file, and apply() puts
 * the result into the display on the main thread. Downloads ties the two sides together with a
 * generation number and the list of running storages. A worker checks the number before it starts
 * its download, and apply() checks it again before it shows anything. Whoever holds a movie file's
 * path last must remove the file: the worker's result, then the display.
 */
#include "PreviewPane.h"

#include <QFile>
#include <QImageReader>
#include <QStringDecoder>
#include <mutex>

#include "AppLog.h"
#include "DateText.h"
#include "Dispatch.h"
#include "FileManagerUtil.h"
#include "SizeText.h"
#include "Storage.h"
#include "StorageError.h"

namespace kc {

// The generation and the downloads running for it, shared by the pane and its workers.
class PreviewPane::Downloads {
 public:
  // A new generation; every download of the older ones is cancelled.
  quint64 advance() {
    QList<std::shared_ptr<Storage>> cancelled;
    quint64 generation;
    {
      const std::lock_guard lock(mutex_);
      generation = ++generation_;
      cancelled.swap(running_);
    }
    // Cancelling happens after the lock is released, so workers can delist meanwhile without
    // waiting for it. The swapped list keeps the storages alive until then.
    for (const std::shared_ptr<Storage>& storage : cancelled) storage->cancel();
    return generation;
  }
  quint64 current() const {
    const std::lock_guard lock(mutex_);
    return generation_;
  }
  // Adds the worker's backend object while its generation is the current one; false when a newer
  // one began, so that nothing is started for a selection already left.
  bool enlist(quint64 generation, const std::shared_ptr<Storage>& storage) {
    const std::lock_guard lock(mutex_);
    // Check and append share one lock. Either this sees the newer generation, or advance() finds
    // the storage in the list and cancels it; no download slips between the two.
    if (generation != generation_) return false;
    running_.append(storage);
    return true;
  }
  void delist(const std::shared_ptr<Storage>& storage) {
    const std::lock_guard lock(mutex_);
    // After advance() has taken the list the storage is no longer in it, and this removes nothing.
    running_.removeOne(storage);
  }

 private:
  mutable std::mutex mutex_;
  quint64 generation_ = 0;                   // guarded by mutex_
  QList<std::shared_ptr<Storage>> running_;  // guarded by mutex_
};

namespace {

void removeFile(const QString& path) {
  QFile file(path);
  // A missing file is no failure: a download that failed early may have left none.
  if (file.exists() && !file.remove())
    KC_LOG("", "Failed:NSFileManager::removeItemAtPath:error:[%s]", qUtf8Printable(file.errorString()));
}

std::optional<QString> readStrictUtf8(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    KC_LOG("", "Failed:NSString::stringWithContentsOfFile:encoding:error:[%s]",
           qUtf8Printable(file.errorString()));
    return std::nullopt;
  }
  // Stateless makes a sequence cut off at the end of the file an error instead of holding it back
  // for a next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The conversion to QString is what runs the decoder, so hasError() has its answer only after
  // this line.
  QString text = decoder(file.readAll());
  if (decoder.hasError()) {
    KC_LOG("", "Failed:NSString::stringWithContentsOfFile:encoding:error:[not UTF-8: %s]",
           qUtf8Printable(path));
    return std::nullopt;
  }
  return text;
}

}  // namespace

PreviewPane::PreviewPane(std::function<void()> changed)
    : changed_(std::move(changed)), downloads_(std::make_shared<Downloads>()) {}

// The cancel reaches the workers through the Downloads they share, which outlives the pane while
// one of them still holds it. No notification is sent from here.
PreviewPane::~PreviewPane() {
  downloads_->advance();
  setMovieFile(QString());
}

void PreviewPane::notify() {
  if (changed_) changed_();
}

void PreviewPane::reset() {
  downloads_->advance();
  // Must come before the display is replaced: that would lose the path and leave the file on disk.
  setMovieFile(QString());
  shown_.reset();
  display_ = PreviewDisplay();
  notify();
}

void PreviewPane::setMovieFile(const QString& path) {
  // Setting the same path again must not delete the file that stays on display.
  if (!display_.movieFile.isEmpty() && display_.movieFile != path) removeFile(display_.movieFile);
  display_.movieFile = path;
}

bool PreviewPane::shows(const FileItem& item) const {
  // After reset() shown_ is empty, which equals no item.
  return shown_ == Source{item.path(), item.name(), item.modDate(), item.size()};
}

void PreviewPane::showInformation(const FileItem& item, bool withSize) {
  shown_ = Source{item.path(), item.name(), item.modDate(), item.size()};
  display_.kind = item.kind().isEmpty() ? PreviewDisplay::kNoValue : item.kind();
  display_.modDate =
      item.modDate().isValid() ? Util::humanReadable(item.modDate()) : PreviewDisplay::kNoValue;
  // Without the size the line keeps what it had, "--" after a reset, although shown_ records the
  // size for shows().
  if (withSize) display_.size = Util::humanReadableSize(item.size());
}

void PreviewPane::showNoPreview(const FileItem& item, bool withSize) {
  display_.tab = PreviewDisplay::kNoPreviewTab;
  showInformation(item, withSize);
  notify();
}

void PreviewPane::preview(const FileItem& item, const QList<PreviewKind>& kinds) {
  if (kinds.isEmpty()) {
    showNoPreview(item, true);
    return;
  }
  // Taken here, together with the item. A worker that read it when it started could pick up a
  // later selection's generation and pass off the old file as current.
  const quint64 generation = downloads_->current();
  const Source source{item.path(), item.name(), item.modDate(), item.size()};
  for (const PreviewKind kind : kinds) {
    Dispatch::async(
        [this, alive = std::weak_ptr<bool>(alive_), downloads = downloads_, source, kind, generation] {
          std::optional<Result> result = runWorker(source, kind, *downloads, generation);
          if (!result) return;
          Dispatch::mainAsync([this, alive, generation, result = std::move(*result)]() mutable {
            // The worker itself does not touch the pane; `this` is used only here on the main
            // thread, once alive_ shows the pane still exists. With the pane gone, the movie file
            // has no other owner and is removed.
            if (alive.expired()) {
              if (!result.movieFile.isEmpty()) removeFile(result.movieFile);
              return;
            }
            apply(generation, std::move(result));
          });
        });
  }
  showInformation(item, true);
  notify();
}

// An empty optional means there is nothing to report and the display stays as it is; a Result with
// ok false switches to the no-preview tab.
std::optional<PreviewPane::Result> PreviewPane::runWorker(const Source& source, PreviewKind kind,
                                                          Downloads& downloads, quint64 generation) {
  const std::shared_ptr<Storage> storage = Storage::storage();
  if (!downloads.enlist(generation, storage)) return std::nullopt;
  Result result;
  result.kind = kind;
  const QString temporary = Util::temporaryFile();
  if (temporary.isEmpty()) {
    downloads.delist(storage);
    return result;
  }
  const QString extension = PreviewKinds::pathExtension(source.name);
  // The local name keeps the extension, so "photo.png" downloads to a name ending in ".png" for
  // readers that go by the suffix.
  const QString local = extension.isEmpty() ? temporary : temporary + u'.' + extension;
  storage->downloadFromCloudPath(source.path, local, source.modDate, source.size, false, {});
  downloads.delist(storage);
  if (const std::optional<Error> error = storage->error()) {
    // Done before the cancel is told from other errors, so neither leaves a partial file.
    removeFile(local);
    if (error->code == StorageCode::kCancelled) return std::nullopt;
    KC_LOG("", "Failed:Storage::downloadFromCloudPath:toLocalPath:fileSize:isDirectory:callback:[%s]",
           qUtf8Printable(error->description));
    return result;
  }
  switch (kind) {
    case PreviewKind::Text:
      if (std::optional<QString> text = readStrictUtf8(local)) {
        result.ok = true;
        result.text = std::move(*text);
      }
      break;
    case PreviewKind::Picture: {
      QImageReader reader(local);
      result.image = reader.read();
      result.ok = !result.image.isNull();
      if (!result.ok) KC_LOG("", "Failed:NSImage::initWithContentsOfFile:[path=%s]", qUtf8Printable(local));
      break;
    }
    case PreviewKind::Movie:
    case PreviewKind::Music:
      // The player reads the file while it plays: the pane removes it when it is no longer shown.
      result.ok = true;
      result.movieFile = local;
      // Returns past the removal below, as the file now belongs to the result.
      return result;
  }
  removeFile(local);
  return result;
}

void PreviewPane::movieFailed(const QString& movieFile, const QString& description) {
  // A late report about a file already replaced must not take down the current one.
  if (movieFile.isEmpty() || movieFile != display_.movieFile) return;
  KC_LOG("", "Failed:QTMovie::movieWithFile:error:[%s]", qUtf8Printable(description));
  setMovieFile(QString());
  display_.tab = PreviewDisplay::kNoPreviewTab;
  notify();
}

void PreviewPane::apply(quint64 generation, Result result) {
  // A worker of a selection already left: its preview is not shown.
  if (generation != downloads_->current()) {
    if (!result.movieFile.isEmpty()) removeFile(result.movieFile);
    return;
  }
  if (!result.ok) {
    display_.tab = PreviewDisplay::kNoPreviewTab;
    notify();
    return;
  }
  switch (result.kind) {
    case PreviewKind::Text:
      display_.tab = PreviewDisplay::kTextPreviewTab;
      display_.text = std::move(result.text);
      break;
    case PreviewKind::Picture:
      display_.tab = PreviewDisplay::kPicturePreviewTab;
      // Reads the size before the image is moved away below. A picture of 640 by 480 pixels gives
      // "640 x 480".
      display_.imageSize =
          QString::asprintf("%1.0f x %1.0f", double(result.image.width()), double(result.image.height()));
      display_.image = std::move(result.image);
      break;
    case PreviewKind::Movie:
    case PreviewKind::Music:
      display_.tab = PreviewDisplay::kMoviePreviewTab;
      setMovieFile(result.movieFile);
      break;
  }
  notify();
}

}  // namespace kc
