// Whether the desktop hands a Debian package to a package installer when it opens one.
//
// defaultPackageApplication() asks `xdg-mime query default application/vnd.debian.binary-package`
// which application the desktop names for packages (its desktop file id, e.g. "gdebi.desktop");
// empty when xdg-mime is missing, fails, takes longer than kXdgMimeTimeoutMs or names nothing.
//
// isPackageInstaller() reads that application's desktop entry from the applications folder of
// $XDG_DATA_HOME and then of each of $XDG_DATA_DIRS (their defaults when unset), the first found:
// it is a package installer when its [Desktop Entry] group's Categories hold "PackageManager"
// and its MimeType holds the package type. A browser that the desktop was told to use for
// packages only saves the file, so it is none. An id that is not one plain "*.desktop" name
// (a path, "..") names nothing.
//
// Thread safety: reentrant; defaultPackageApplication() blocks for the child process, so call it
// off the main thread.
#pragma once

#include <QString>

namespace kc {

inline constexpr char kDebianPackageType[] = "application/vnd.debian.binary-package";
inline constexpr int kXdgMimeTimeoutMs = 5000;

QString defaultPackageApplication();
bool isPackageInstaller(const QString& desktopFileId);

}  // namespace kc
