// A temporary home for settings tests: $HOME and the XDG variables point into a fresh folder,
// and the shared KCManager is remade on roots inside it (the local library and the
// applications folder included), then dropped again when the home goes.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QVariant>

#include "Plist.h"
#include "TestEnvironment.h"
#include "core/KCManager.h"

namespace kc::testing {

class SettingsTestHome {
 public:
  SettingsTestHome() { refreshRoots(); }
  // Remakes the shared KCManager on the roots found now (after a test made a program's folder
  // whose presence the roots depend on, such as Chromium's).
  void refreshRoots() {
    roots_ = KCManager::Roots::system();
    roots_.localLibrary = path("LocalLibrary");
    roots_.applications = path("Applications");
    KCManager::resetSharedManager(roots_);
  }
  ~SettingsTestHome() { KCManager::resetSharedManager(); }
  SettingsTestHome(const SettingsTestHome&) = delete;
  SettingsTestHome& operator=(const SettingsTestHome&) = delete;

  const KCManager::Roots& roots() const { return roots_; }
  // The absolute path of a place in the home.
  QString path(const QString& relative) const {
    return QDir(QString::fromStdString(home_.path().string())).filePath(relative);
  }
  QString makeDir(const QString& relative) const {
    QDir().mkpath(path(relative));
    return path(relative);
  }
  QString writeFile(const QString& relative, const QByteArray& bytes = {}) const {
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(bytes);
    return file;
  }
  QString writePlist(const QString& relative, const QVariantMap& values) const {
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).path());
    Plist::writeFile(file, values, Plist::Format::Xml);
    return file;
  }

 private:
  TempHome home_;
  KCManager::Roots roots_;
};

}  // namespace kc::testing
