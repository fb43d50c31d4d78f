// Google Chrome and Chromium: two installations of the Chrome kind of browser (browser type 2),
// each with its own data folder, application name, package and program:
//
//   "Chrome"    KCManager's chrome root ($XDG_CONFIG_HOME/google-chrome), google-chrome-stable,
//               the commands google-chrome and google-chrome-stable, google-chrome.desktop
//   "Chromium"  KCManager's chromium root ($XDG_CONFIG_HOME/chromium), chromium, the command
//               chromium, chromium.desktop
//
// An installation is installed when its data folder exists; its program is present when one of
// its commands is on PATH or its desktop entry is in the desktop's applications folders. A backup
// covers each installed one under its own name. named() is the installation of a name when it is
// installed or its program is present: where a restore puts such an item, since a restore replaces
// the data folder whole and must never replace another browser's. An import of bookmarks (which
// adds to what is there) goes to forApplication() of the item's name: named() of it, else the
// other one when its program is present (the only one on this computer, even before it first ran),
// else (and for an item without a name) the current one: the one a scope selected on this thread
// (Selection), else the installed one used last (its "Local State" is written whenever the browser
// exits), else Chrome's.
//
// Thread safety: callable from any thread; a Selection holds for its own thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "Error.h"

namespace kc {

struct ChromeInstallation {
  QString name;
  QString folder;
  QString package;
  QStringList commands;
  QString desktopEntry;
};

namespace ChromeInstallations {

QList<ChromeInstallation> all();
QList<ChromeInstallation> installed();
ChromeInstallation current();
// Whether the installation's program is on this computer.
bool programPresent(const ChromeInstallation& installation);
// The installation named `appName` ("Chrome", "Chromium") when it is on this computer (above).
std::optional<ChromeInstallation> named(const QString& appName);
// Where a bookmark item of the application `appName` goes (above).
ChromeInstallation forApplication(const QString& appName);
// Settings error 9, naming the installation: it is not installed or has no profile yet.
Error notInstalledError(const QString& appName);

// Makes the installation current on this thread while the object lives.
class Selection {
 public:
  explicit Selection(const ChromeInstallation& installation);
  ~Selection();
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  const ChromeInstallation* previous_;
  ChromeInstallation installation_;
};

}  // namespace ChromeInstallations
}  // namespace kc
