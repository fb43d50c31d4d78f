// The data of a drag out of a cloud file window: the dragged items' cloud paths (kPathListMimeType,
// for drops on the windows), one extension per item (kFilesPromiseMimeType, "" for an item without
// one; folders the same way) and, as a promise, "text/uri-list" for drops outside the application.
//
// The promise is kept once per drag: the first request for "text/uri-list" runs the fulfilment
// 0.1 s later from the main event loop (the drag's own loop keeps running meanwhile in a nested
// event loop; no busy wait) and answers the file URLs it gave; every later request answers the
// same URLs without running it again. A fulfilment that gave nothing (a failed or cancelled
// download) leaves the promise answered with an empty list for the rest of the drag. A request
// that arrives while the fulfilment runs answers nothing and is not remembered. Formats other than
// these three hold nothing. The data may be deleted while the fulfilment runs (its drag ended, its
// window closed): the request then answers nothing and leaves the deleted object alone.
//
// A request can arrive before the drop: some targets ask for the data while the pointer only
// passes over them, to choose their action. The download then runs at once, while the drag still
// holds the pointer (its progress window's Cancel cannot be clicked), and its files are staged
// even when the drag ends elsewhere or nowhere. A target that stops waiting for its answer (a
// long download) gets no files.
//
// Thread safety: main thread only (Qt asks a drag's data there).
#pragma once

#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace kc {

inline constexpr char kFilesPromiseMimeType[] =
    "application/x-com.kestrumcloud.KestrumCloud.FilesPromiseDataType";
inline constexpr char kUriListMimeType[] = "text/uri-list";

class PromisedFilesMimeData : public QMimeData {
 public:
  // The local files that keep the promise, as file URLs; empty when it could not be kept.
  using Fulfilment = std::function<QList<QUrl>()>;

  // The items' cloud paths in drag order; the fulfilment is run at most once.
  PromisedFilesMimeData(const QStringList& cloudPaths, Fulfilment fulfilment);

  // The extension of each path's last component, after its last dot; "" when there is none or
  // when the only dot leads the name (".profile").
  static QStringList pathExtensions(const QStringList& cloudPaths);

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  QList<QUrl> promisedUrls() const;

  const Fulfilment fulfilment_;
  // Set once the fulfilment has answered.
  mutable std::optional<QList<QUrl>> promisedUrls_;
  mutable bool fulfilling_ = false;
};

}  // namespace kc
