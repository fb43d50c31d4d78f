/*
 * Checks a downloaded package in two stages, cheapest first: the file's bytes are hashed against
 * the offered digest, then dpkg-deb is run to read the control fields. Each stage hands back a
 * reason for the log, and the first reason found ends the check. So dpkg-deb is not started on a
 * file whose digest already differs.
 */
#include "UpdatePackage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

namespace kc {
namespace {

std::optional<QString> digestFault(const QString& path, const QString& sha256) {
  QFile file(path);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
    return QStringLiteral("the file cannot be read");
  const QString actual = QString::fromLatin1(hash.result().toHex());
  // Hex case and blanks around the offered digest do not matter; a value that is not 64 hex digits
  // can't match and so refuses the file.
  if (actual.compare(sha256.trimmed(), Qt::CaseInsensitive) != 0)
    return QStringLiteral("its SHA-256 %1 is not the offered %2").arg(actual, sha256);
  return std::nullopt;
}

// "Package" and "Version" of the archive's control file, as dpkg-deb prints them ("Name: value").
std::optional<QHash<QString, QString>> controlFields(const QString& path, QString& failure) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
  if (program.isEmpty()) {
    failure = QStringLiteral("dpkg-deb is missing");
    return std::nullopt;
  }
  QProcess dpkgDeb;
  dpkgDeb.setStandardInputFile(QProcess::nullDevice());
  dpkgDeb.start(program,
                {QStringLiteral("--field"), path, QStringLiteral("Package"), QStringLiteral("Version")});
  // A program that fails to start also ends up here, since the wait then returns false.
  if (!dpkgDeb.waitForFinished(kDpkgDebTimeoutMs)) {
    dpkgDeb.kill();
    // kill() only sends the signal; this wait reaps the child before the QProcess is destroyed.
    dpkgDeb.waitForFinished();
    failure = QStringLiteral("dpkg-deb did not answer");
    return std::nullopt;
  }
  if (dpkgDeb.exitStatus() != QProcess::NormalExit || dpkgDeb.exitCode() != 0) {
    failure = QStringLiteral("not a Debian archive: %1")
                  .arg(QString::fromLocal8Bit(dpkgDeb.readAllStandardError()).trimmed().left(200));
    return std::nullopt;
  }
  QHash<QString, QString> fields;
  for (const QByteArray& line : dpkgDeb.readAllStandardOutput().split('\n')) {
    const qsizetype colon = line.indexOf(':');
    // Splits at the first colon only, so "Version: 1:2.0" keeps its epoch and gives "1:2.0". The
    // empty piece after the last newline has no colon and is skipped.
    if (colon > 0)
      fields.insert(QString::fromUtf8(line.left(colon)), QString::fromUtf8(line.mid(colon + 1)).trimmed());
  }
  return fields;
}

}  // namespace

std::optional<QString> checkUpdatePackage(const QString& path, const QString& version,
                                          const QString& sha256) {
  if (!sha256.isEmpty()) {
    if (std::optional<QString> fault = digestFault(path, sha256)) return fault;
  }
  QString failure;
  const std::optional<QHash<QString, QString>> fields = controlFields(path, failure);
  if (!fields) return failure;
  const QString package = fields->value(QStringLiteral("Package"));
  const QString packageVersion = fields->value(QStringLiteral("Version"));
  // Versions are compared as text, so "1.2" does not match "1.2-1". An absent field reads as an
  // empty string, which would equal an empty offered version; hence the isEmpty() test.
  if (package != QLatin1String(kClientPackageName) || packageVersion != version || version.isEmpty())
    return QStringLiteral("package %1 %2, not %3 %4")
        .arg(package, packageVersion, QLatin1String(kClientPackageName), version);
  return std::nullopt;
}

}  // namespace kc
