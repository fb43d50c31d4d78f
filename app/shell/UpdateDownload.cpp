#include "UpdateDownload.h"

#include <atomic>
#include <memory>

#include "HttpConnection.h"
#include "ModalRun.h"
#include "ProgressWinController.h"
#include "Validator.h"

namespace kc {
namespace {

// The longest file name the file systems we run on take, in bytes.
constexpr qsizetype kNameMax = 255;

}  // namespace

QString installerFileName(const QUrl& address) {
  const QString path = address.path(QUrl::FullyEncoded);
  const QString name = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(u'/') + 1).toUtf8());
  const bool safe = Validator::isSafeLocalName(name) && name.toUtf8().size() <= kNameMax &&
                    name.endsWith(QLatin1String(".deb"));
  return safe ? name : QString::fromLatin1(kFallbackInstallerName);
}

Result<QByteArray> downloadInstaller(const QUrl& address, const QString& windowTitle,
                                     RedirectRule mayFollow) {
  const std::shared_ptr<ModalRun> run = ModalRun::open(windowTitle);
  if (!run)
    return Error{UrlError::kDomain, UrlError::kConnectionNotCreated,
                 QStringLiteral("the progress window is held by another run")};
  ProgressWinController::sharedInstance().setFileName(installerFileName(address));
  const auto connection = std::make_shared<HttpConnection>();
  UrlRequest request;
  request.url = address;
  const auto refusedRedirect = std::make_shared<std::atomic<bool>>(false);
  request.redirectAllowed = [mayFollow = std::move(mayFollow), refusedRedirect](const QUrl& next) {
    const bool follows = mayFollow(next);
    if (!follows) *refusedRedirect = true;
    return follows;
  };
  run->runPhase([connection, request] { connection->request(request, kInstallerTimeoutSec); },
                [connection] { connection->cancel(); });
  run->close();

  if (const std::optional<Error> error = connection->error()) {
    if (*refusedRedirect) return Error{UrlError::kDomain, UrlError::kUnsupportedURL, error->description};
    return *error;
  }
  const int status = connection->response() ? connection->response()->statusCode : 0;
  if (status < 200 || status > 299)
    return Error{UrlError::kDomain, UrlError::kBadServerResponse,
                 QStringLiteral("HTTP status %1").arg(status)};
  return connection->data();
}

}  // namespace kc
