// The applications the open-with submenu offers for a cloud file: the installed applications
// (DesktopEntries) whose MimeType lists the file's type or a type it derives from, leaving out
// those the desktop hides from menus (NoDisplay=true) and those that need a terminal
// (Terminal=true: started detached they would have none), sorted by name in the list view's order
// (numbers by value, letter case ignored). The type comes from the name alone (its extension), as
// the file itself is in the cloud: no local file is made or read.
//
// Thread safety: stateless; any thread. It reads the applications folders each time.
#pragma once

#include <QList>
#include <QString>

namespace kc {

struct OpenWithApplication {
  QString desktopFilePath;
  QString name;
  // The theme icon's name as the entry gives it (it may be an absolute path).
  QString iconName;

  bool operator==(const OpenWithApplication&) const = default;
};

QList<OpenWithApplication> openWithApplications(const QString& fileName);

// A submenu item's title: "%@ (%@)" with the application's name and version, or the name alone
// when it has no version (as desktop entries do not).
QString openWithTitle(const QString& name, const QString& version);

}  // namespace kc
