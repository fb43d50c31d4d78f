#include "adapters/PackageVersions.h"

#include <QProcess>
#include <QSet>

namespace kc::PackageVersions {
namespace {

constexpr int kQueryTimeoutMs = 10000;

// dpkg-query's standard output; "" when it cannot run. It exits with 1 when some of the names
// are unknown and still prints what it found.
QString dpkgQuery(const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(QStringLiteral("dpkg-query"), arguments);
  if (!process.waitForFinished(kQueryTimeoutMs)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Package name -> installed version.
QHash<QString, QString> versionsOfPackages(const QStringList& packages) {
  QHash<QString, QString> versions;
  if (packages.isEmpty()) return versions;
  const QString output = dpkgQuery(
      QStringList{QStringLiteral("-W"), QStringLiteral("-f=${Package}\t${Version}\t${db:Status-Abbrev}\n")} +
      packages);
  for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(u'\t');
    // "ii " is installed; removed packages keep a record with an empty or stale version.
    if (fields.size() == 3 && fields[2].startsWith(QLatin1String("ii")) && !fields[1].isEmpty())
      versions.insert(fields[0], fields[1]);
  }
  return versions;
}

}  // namespace

QString versionOfPackage(const QString& package) { return versionsOfPackages({package}).value(package); }

QHash<QString, QString> versionsOfFiles(const QStringList& paths) {
  QHash<QString, QString> versions;
  if (paths.isEmpty()) return versions;
  // Lines "package[:arch][, other]: /path"; diversions and unknown files say otherwise.
  QHash<QString, QString> owners;
  QSet<QString> packages;
  const QString output = dpkgQuery(QStringList{QStringLiteral("-S")} + paths);
  for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
    const qsizetype separator = line.indexOf(QLatin1String(": /"));
    if (separator < 0 || line.startsWith(QLatin1String("diversion "))) continue;
    QString package = line.left(separator).split(u',').first().trimmed();
    package = package.section(u':', 0, 0);
    owners.insert(line.mid(separator + 2), package);
    packages.insert(package);
  }
  const QHash<QString, QString> packageVersions = versionsOfPackages(packages.values());
  for (auto owner = owners.cbegin(); owner != owners.cend(); ++owner)
    if (const QString version = packageVersions.value(owner.value()); !version.isEmpty())
      versions.insert(owner.key(), version);
  return versions;
}

}  // namespace kc::PackageVersions
