// Takes the URLs of a scheme that QDesktopServices::openUrl is given while it exists, in place of
// the desktop's handling, and records them.
//
// Thread safety: main thread only.
#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace kc::testing {

class RecordingUrlHandler : public QObject {
  Q_OBJECT
 public:
  explicit RecordingUrlHandler(const QString& scheme) : scheme_(scheme) {
    QDesktopServices::setUrlHandler(scheme_, this, "open");
  }
  ~RecordingUrlHandler() override { QDesktopServices::unsetUrlHandler(scheme_); }

  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls.append(url); }

 private:
  const QString scheme_;
};

}  // namespace kc::testing
