// Google Chrome and Chromium: two installations of the Chrome kind of browser (browser type 2),
// each with its own data folder, application name and package:
//
//   "Chrome"    KCManager's chrome root ($XDG_CONFIG_HOME/google-chrome), google-chrome-stable
//   "Chromium"  KCManager's chromium root ($XDG_CONFIG_HOME/chromium), chromium
//
// An installation is installed when its data folder exists. A backup covers each installed one
// under its own name; a restore or an import of such an item goes to the installed one of the
// item's name (forApplication), else to the current one: the one a scope selected on this thread
// (Selection), else the installed one used last (its "Local State" is written whenever the
// browser exits), else Chrome's.
//
// Thread safety: callable from any thread; a Selection holds for its own thread only.
#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace kc {

struct ChromeInstallation {
  QString name;
  QString folder;
  QString package;
};

namespace ChromeInstallations {

QList<ChromeInstallation> all();
QList<ChromeInstallation> installed();
ChromeInstallation current();
// The installed installation named `appName` ("Chrome", "Chromium"), else current().
ChromeInstallation forApplication(const QString& appName);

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
