// The running system's version as the Mac layout records it: "ProductVersion" of
// /System/Library/CoreServices/SystemVersion.plist, such as 10.9.5, and its first three
// "."-separated numbers. A missing file or key leaves the text null and the numbers 0; a
// component that is missing or not a number gives 0. On a system without that file (this one)
// the version is 0.0.0.
//
// Thread safety: current() is read once, under a once-only guard, and never changes; values
// are immutable.
#pragma once

#include <QString>

namespace kc {

inline constexpr const char* kKCSystemVersionPath = "/System/Library/CoreServices/SystemVersion.plist";

class KCOsVersion {
 public:
  // Reads the file; failures are logged.
  static KCOsVersion fromFile(const QString& path);
  // The running system's.
  static const KCOsVersion& current();

  static QString getString() { return current().string(); }
  // Named so because major() and minor() are macros of the C library.
  static int majorVersion() { return current().majorNumber(); }
  static int minorVersion() { return current().minorNumber(); }
  static int bugfixVersion() { return current().bugfixNumber(); }

  const QString& string() const { return string_; }
  int majorNumber() const { return major_; }
  int minorNumber() const { return minor_; }
  int bugfixNumber() const { return bugfix_; }
  // This version is major.minor or later.
  bool isAtLeast(int major, int minor) const {
    return major_ > major || (major_ == major && minor_ >= minor);
  }

 private:
  QString string_;
  int major_ = 0;
  int minor_ = 0;
  int bugfix_ = 0;
};

}  // namespace kc
