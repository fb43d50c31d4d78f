// Versions of the programs installed from Debian packages, asked of dpkg-query. Without
// dpkg-query (another system) or for files no package holds, the answers are empty.
//
// Thread safety: stateless; callable from any thread. Each call runs dpkg-query and waits for
// it, at most a few seconds.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace kc::PackageVersions {

// The installed version of the package ("156.0.8078.149-1~deb12u1"); "" when not installed.
QString versionOfPackage(const QString& package);

// File path -> the version of the package that installed it, for the files some package holds.
QHash<QString, QString> versionsOfFiles(const QStringList& paths);

}  // namespace kc::PackageVersions
