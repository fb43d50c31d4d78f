// A small Debian archive for tests, built by the system's dpkg-deb --build from a control file
// of the given package and version and no files, as its bytes; empty when dpkg-deb failed.
//
// Thread safety: reentrant; blocks for the child process.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kc::testing {

inline QByteArray builtDebianPackage(const QString& package, const QString& version) {
  QTemporaryDir folder;
  const QString root = folder.path() + "/root";
  if (!QDir().mkpath(root + "/DEBIAN")) return {};
  QFile control(root + "/DEBIAN/control");
  if (!control.open(QIODevice::WriteOnly)) return {};
  control.write(
      ("Package: " + package + "\nVersion: " + version +
       "\nArchitecture: amd64\nMaintainer: Test <test@example.invalid>\nDescription: test package\n")
          .toUtf8());
  control.close();
  const QString archive = folder.path() + "/package.deb";
  QProcess dpkgDeb;
  dpkgDeb.start("dpkg-deb", {"--root-owner-group", "--build", root, archive});
  if (!dpkgDeb.waitForFinished(60000) || dpkgDeb.exitCode() != 0) return {};
  QFile built(archive);
  return built.open(QIODevice::ReadOnly) ? built.readAll() : QByteArray();
}

}  // namespace kc::testing
