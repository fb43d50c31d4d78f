// The client installer that the fake's update check offers: by default a small but real Debian
// archive of the package "kestrum-cloud" at the offered version (a control file and no files), so
// that the client's check of what it downloaded passes; a profile may name other bytes instead.
//
// Thread safety: stateless.
#pragma once

#include <string>

#include "AccountProfile.h"

namespace fakecloud {

// A Debian archive (ar with debian-binary, an uncompressed control.tar and an empty data.tar) of
// the package at the version, as dpkg-deb reads it.
std::string SmallDebianPackage(const std::string& package, const std::string& version);

// What the account web server serves under /client/: the profile's clientInstaller, or when that
// is empty the small package of "kestrum-cloud" at the profile's clientVersion.
std::string ClientInstaller(const AccountProfile& profile);

// The SHA-256 of those bytes, as lower-case hex.
std::string ClientInstallerSha256(const AccountProfile& profile);

}  // namespace fakecloud
