// The client installer's download for the client update: where it is saved and how its bytes
// are fetched.
//
// installerFileName() names the saved file after the address's last path component only when
// that, percent-decoded, is one safe name (not empty, not "." or "..", no "/" and no NUL) ending in
// ".deb", so that no address can place the file outside the folder it is saved in, nor have the
// desktop open it as anything but a package; otherwise the fixed kFallbackInstallerName.
//
// downloadInstaller() fetches the address on Dispatch's pool under the application's progress
// window, modal for the whole application, while the main thread keeps drawing the windows; the
// request's time-out bounds only the wait for the response's header, so a long body never
// freezes the program, and the window's Cancel (or a quit) cancels it. A redirect is followed
// only to an address that `mayFollow` takes. The body goes straight to the destination file as it
// arrives, so memory stays bounded whatever its size, and the file (owner-only) appears, atomically,
// only once the whole download succeeded: on any failure nothing is left. A body larger than
// `maxSize` is refused as soon as it passes it. Only an answer whose HTTP status is 2xx is a
// download: an error page is a failure. Failures: UrlError::kDomain, with kCancelled for the
// user's Cancel, kUnsupportedURL for a redirect that `mayFollow` refused, kBadServerResponse for
// another status, kDataLengthExceedsMaximum for a body over `maxSize`, kCannotWriteToFile when
// the file cannot be written, and the HTTP client's own codes; the progress window held by
// another run fails with kConnectionNotCreated.
//
// Thread safety: main thread only, which must be Qt's (Dispatch's main queue the Qt one).
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "Error.h"

namespace kc {

inline constexpr char kFallbackInstallerName[] = "kestrum-cloud-update.deb";
// The sub-folder of the application's temporary folder that installers are saved in, apart from
// the application's own files there.
inline constexpr char kInstallerFolderName[] = "update";
inline constexpr int kInstallerTimeoutSec = 60;
// The largest installer taken: this client's package holds its programs, libraries and resources,
// some tens of MiB; four times the most it could grow to leaves a wide margin.
inline constexpr qint64 kMaxInstallerSize = qint64(256) << 20;

QString installerFileName(const QUrl& address);

// Called on the download's own thread.
using RedirectRule = std::function<bool(const QUrl&)>;

std::optional<Error> downloadInstaller(const QUrl& address, const QString& windowTitle,
                                       RedirectRule mayFollow, const QString& destination,
                                       qint64 maxSize = kMaxInstallerSize);

}  // namespace kc
