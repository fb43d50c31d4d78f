// The preview pane's state behind the cloud file window: the tab it shows ("picturePreviewTab",
// "textPreviewTab", "moviePreviewTab" or "noPreviewTab"), the kind, date, size and picture-size
// lines ("--" without a value), and the previewed text, picture or movie file. The window's
// selection handler drives it; the view (PreviewPaneView) only reads display().
//
// preview() downloads the file once per kind it qualifies for, each on Dispatch's pool through a
// fresh Storage object into its own temporary file, and reads it there: text as strict UTF-8 (an
// invalid byte gives "noPreviewTab"), a picture through QImageReader with its size in pixels. A
// movie or music file is handed to the player, which reads it while it plays: that file stays until
// the preview is reset or replaced, or the pane goes; every other temporary file goes right after it
// was read, and a failed or cancelled download leaves none. A failure other than the cancel is
// logged and shows "noPreviewTab"; a cancel shows nothing.
//
// Generations. Each reset() starts a new generation: every download still running for an older one
// is cancelled, and whatever an older worker still brings back is dropped (its file removed), so a
// preview never lands on a later selection. With several kinds the last worker to finish decides.
//
// Thread safety: main thread only, except that the workers share the running downloads with it
// through Downloads, whose fields its mutex guards; results come back on the main queue and are
// dropped when the pane is gone by then.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "FileItem.h"
#include "PreviewKinds.h"

namespace kc {

struct PreviewDisplay {
  static inline const QString kPicturePreviewTab = QStringLiteral("picturePreviewTab");
  static inline const QString kTextPreviewTab = QStringLiteral("textPreviewTab");
  static inline const QString kMoviePreviewTab = QStringLiteral("moviePreviewTab");
  static inline const QString kNoPreviewTab = QStringLiteral("noPreviewTab");
  static inline const QString kNoValue = QStringLiteral("--");

  QString tab = kPicturePreviewTab;
  QString kind = kNoValue;
  QString modDate = kNoValue;
  QString size = kNoValue;
  QString imageSize = kNoValue;
  QString text;
  QImage image;
  // The local file the player plays; empty when none.
  QString movieFile;

  bool operator==(const PreviewDisplay&) const = default;
};

class PreviewPane {
 public:
  // `changed` runs after each change of display().
  explicit PreviewPane(std::function<void()> changed);
  // Cancels the running downloads and removes the movie file.
  ~PreviewPane();
  PreviewPane(const PreviewPane&) = delete;
  PreviewPane& operator=(const PreviewPane&) = delete;

  const PreviewDisplay& display() const { return display_; }

  // A new generation: the running downloads cancelled, the empty picture tab, "--" in the four
  // lines, no text, picture or movie.
  void reset();
  // "noPreviewTab" with the item's kind and date; its size too when `withSize`.
  void showNoPreview(const FileItem& item, bool withSize);
  // The item's kind, date and size, and a worker for each kind ("noPreviewTab" when none).
  void preview(const FileItem& item, const QList<PreviewKind>& kinds);
  // Whether the pane shows this item (the same path, date and size) since the last reset().
  bool shows(const FileItem& item) const;
  // The player could not load the movie file it was handed: while the pane still shows that file,
  // it is logged and removed and the pane shows "noPreviewTab".
  void movieFailed(const QString& movieFile, const QString& description);

  // What a worker brings back: nothing (a failure), a text, a picture or a movie file.
  struct Result {
    PreviewKind kind = PreviewKind::Text;
    bool ok = false;
    QString text;
    QImage image;
    QString movieFile;
  };

 private:
  class Downloads;
  // What a worker needs of the item, copied on the main thread.
  struct Source {
    QString path;
    QString name;
    QDateTime modDate;
    quint64 size = 0;
    bool operator==(const Source&) const = default;
  };

  // On the pool: downloads and reads the file for one kind. Nothing when the download was
  // cancelled, or not started for a generation already left.
  static std::optional<Result> runWorker(const Source& source, PreviewKind kind, Downloads& downloads,
                                         quint64 generation);
  void showInformation(const FileItem& item, bool withSize);
  void apply(quint64 generation, Result result);
  void setMovieFile(const QString& path);
  void notify();

  std::function<void()> changed_;
  PreviewDisplay display_;
  std::optional<Source> shown_;
  const std::shared_ptr<Downloads> downloads_;
  // Dropped with the pane, so that late results see it is gone.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kc
