// Whether a downloaded client update is what was offered, before anything opens it: a Debian
// archive (as dpkg-deb reads its control fields) of the package kClientPackageName whose version
// is exactly the offered one, and, when the offer names a SHA-256 digest (hex), the file's bytes
// have that digest. A shell script, another program's package or another version is refused.
//
// checkUpdatePackage() returns nothing when the file passes, else why it does not (for the log).
// dpkg-deb missing, failing or taking longer than kDpkgDebTimeoutMs refuses the file as well.
//
// Thread safety: reentrant; blocks for the child process, so call it off the main thread.
#pragma once

#include <QString>
#include <optional>

namespace kc {

inline constexpr char kClientPackageName[] = "kestrum-cloud";
inline constexpr int kDpkgDebTimeoutMs = 30000;

std::optional<QString> checkUpdatePackage(const QString& path, const QString& version, const QString& sha256);

}  // namespace kc
