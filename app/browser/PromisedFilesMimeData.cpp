#include "PromisedFilesMimeData.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include "CloudPaths.h"
#include "PathListMime.h"
#include "PreviewKinds.h"

namespace kc {

namespace {

// What the nested loop and the delayed fulfilment share; the fulfilment may outlive the request
// (an application that quits ends every loop).
struct PendingFulfilment {
  QEventLoop loop;
  std::optional<QList<QUrl>> urls;
  // The request gave up waiting: the fulfilment is not to start any more.
  bool abandoned = false;
};

}  // namespace

PromisedFilesMimeData::PromisedFilesMimeData(const QStringList& cloudPaths, Fulfilment fulfilment)
    : fulfilment_(std::move(fulfilment)) {
  setData(kPathListMimeType, encodePathList(cloudPaths));
  setData(
      kFilesPromiseMimeType,
      QJsonDocument(QJsonArray::fromStringList(pathExtensions(cloudPaths))).toJson(QJsonDocument::Compact));
}

QStringList PromisedFilesMimeData::pathExtensions(const QStringList& cloudPaths) {
  QStringList extensions;
  for (const QString& path : cloudPaths)
    extensions.append(PreviewKinds::pathExtension(cloudPathLastComponent(path)));
  return extensions;
}

QStringList PromisedFilesMimeData::formats() const {
  QStringList formats = QMimeData::formats();
  formats.append(kUriListMimeType);
  return formats;
}

bool PromisedFilesMimeData::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

QVariant PromisedFilesMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
  if (mimeType != QLatin1String(kUriListMimeType)) return QMimeData::retrieveData(mimeType, type);
  const QList<QUrl> urls = promisedUrls();
  if (urls.isEmpty()) return {};
  QVariantList list;
  for (const QUrl& url : urls) list.append(url);
  return list;
}

QList<QUrl> PromisedFilesMimeData::promisedUrls() const {
  if (promisedUrls_) return *promisedUrls_;
  if (fulfilling_ || !fulfilment_) return {};
  fulfilling_ = true;
  auto pending = std::make_shared<PendingFulfilment>();
  // The download starts 0.1 s later from the event loop, as every drop's operation does; the
  // request waits for it in a nested loop.
  QTimer::singleShot(100, &pending->loop, [pending, fulfilment = fulfilment_] {
    if (pending->abandoned) return;
    pending->urls = fulfilment();
    pending->loop.quit();
  });
  const QPointer<const QObject> alive(this);
  pending->loop.exec();
  // A loop that ended without an answer (the application quits) leaves nothing to start later.
  pending->abandoned = true;
  if (!alive) return {};
  fulfilling_ = false;
  promisedUrls_ = pending->urls.value_or(QList<QUrl>());
  return *promisedUrls_;
}

}  // namespace kc
