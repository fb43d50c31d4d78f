/*
 * Streams an installer into a QSaveFile while a modal run keeps the caller waiting, then decides
 * from the connection's outcome whether to commit. The redirect callback records a refusal in a
 * shared flag, and the body sink returns an error when the size or a write fails. After the phase
 * the checks run in order: connection error, HTTP status, commit. A return before the commit
 * leaves the destination as it was.
 */
#include "UpdateDownload.h"

#include <QSaveFile>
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

Error writeError(const QSaveFile& file) {
  return Error{UrlError::kDomain, UrlError::kCannotWriteToFile,
               QStringLiteral("%1: %2").arg(file.fileName(), file.errorString())};
}

}  // namespace

QString installerFileName(const QUrl& address) {
  // Split while still encoded, so that an encoded slash stays inside the name and is judged after
  // decoding: "/client/a%2Fb.deb" gives "a/b.deb", which is turned down for the fallback name.
  const QString path = address.path(QUrl::FullyEncoded);
  const QString name = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(u'/') + 1).toUtf8());
  const bool safe = Validator::isSafeLocalName(name) && name.toUtf8().size() <= kNameMax &&
                    name.endsWith(QLatin1String(".deb"));
  return safe ? name : QString::fromLatin1(kFallbackInstallerName);
}

std::optional<Error> downloadInstaller(const QUrl& address, const QString& windowTitle,
                                       RedirectRule mayFollow, const QString& destination, qint64 maxSize) {
  QSaveFile file(destination);
  if (!file.open(QIODevice::WriteOnly) ||
      !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return writeError(file);
  const std::shared_ptr<ModalRun> run = ModalRun::open(windowTitle);
  if (!run)
    return Error{UrlError::kDomain, UrlError::kConnectionNotCreated,
                 QStringLiteral("the progress window is held by another run")};
  ProgressWinController::sharedInstance().setFileName(installerFileName(address));
  const auto connection = std::make_shared<HttpConnection>();
  UrlRequest request;
  request.url = address;
  // Shared and atomic because the redirect rule sets it on the request's thread, while it is read
  // here after the phase.
  const auto refusedRedirect = std::make_shared<std::atomic<bool>>(false);
  request.redirectAllowed = [mayFollow = std::move(mayFollow), refusedRedirect](const QUrl& next) {
    const bool follows = mayFollow(next);
    if (!follows) *refusedRedirect = true;
    return follows;
  };
  // Called on the request's thread, only while this one waits for the phase's end: the file stays
  // this thread's.
  request.bodySink = [file = &file, maxSize,
                      received = qint64(0)](const QByteArray& bytes) mutable -> std::optional<Error> {
    // Counted before writing: a body of exactly maxSize passes, and the chunk that crosses the
    // limit never reaches the file.
    received += bytes.size();
    if (received > maxSize)
      return Error{UrlError::kDomain, UrlError::kDataLengthExceedsMaximum,
                   QStringLiteral("the download is larger than %1 bytes").arg(maxSize)};
    if (file->write(bytes) != bytes.size()) return writeError(*file);
    return std::nullopt;
  };
  run->runPhase([connection, request] { connection->request(request, kInstallerTimeoutSec); },
                [connection] { connection->cancel(); });
  run->close();

  // A failure leaves the file uncommitted: QSaveFile drops what was written.
  if (const std::optional<Error> error = connection->error()) {
    // A refused redirect gets its own code here, with the connection's description kept.
    if (*refusedRedirect) return Error{UrlError::kDomain, UrlError::kUnsupportedURL, error->description};
    return *error;
  }
  // No response counts as status 0, which the range check turns down.
  const int status = connection->response() ? connection->response()->statusCode : 0;
  if (status < 200 || status > 299)
    return Error{UrlError::kDomain, UrlError::kBadServerResponse,
                 QStringLiteral("HTTP status %1").arg(status)};
  if (!file.commit()) return writeError(file);
  return std::nullopt;
}

}  // namespace kc
