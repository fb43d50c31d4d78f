/*
 * Asks xdg-mime for the default application for Debian packages and judges from a desktop entry
 * whether an application installs them. The two public functions share no state; the id returned
 * by the first serves as input to the second, which searches the application folders in order of
 * precedence.
 */
#include "PackageInstaller.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include "Validator.h"

namespace kc {
namespace {

// An entry is small; one that is not is not read further.
constexpr qint64 kMaxEntryBytes = 256 * 1024;

// An empty variable counts as unset. With HOME=/h, no XDG_DATA_HOME and XDG_DATA_DIRS=/a::/b, the
// result is /h/.local/share/applications, /a/applications and /b/applications.
QStringList applicationFolders() {
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  QString dataHome = environment.value(QStringLiteral("XDG_DATA_HOME"));
  if (dataHome.isEmpty())
    dataHome = environment.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share");
  QString dataDirs = environment.value(QStringLiteral("XDG_DATA_DIRS"));
  if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
  QStringList folders{dataHome};
  folders += dataDirs.split(u':', Qt::SkipEmptyParts);
  for (QString& folder : folders) folder += QStringLiteral("/applications");
  return folders;
}

// The values of the [Desktop Entry] group's key, split at ";".
QStringList entryList(const QByteArray& entry, const QByteArray& key) {
  bool inEntryGroup = false;
  for (const QByteArray& rawLine : entry.split('\n')) {
    const QByteArray line = rawLine.trimmed();
    if (line.startsWith('[')) {
      inEntryGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntryGroup || !line.startsWith(key)) continue;
    // The prefix test also lets longer keys through; for "MimeTypeX=a" the rest is "X=a", which
    // fails the "=" test, while spaces before "=" are accepted.
    const QByteArray rest = line.mid(key.size()).trimmed();
    if (rest.startsWith('=')) return QString::fromUtf8(rest.mid(1).trimmed()).split(u';', Qt::SkipEmptyParts);
  }
  return {};
}

}  // namespace

QString defaultPackageApplication() {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (program.isEmpty()) return {};
  QProcess query;
  query.setStandardInputFile(QProcess::nullDevice());
  query.start(program,
              {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(kDebianPackageType)});
  // Also false when the program could not be started, so that case ends in the empty answer too.
  if (!query.waitForFinished(kXdgMimeTimeoutMs)) {
    query.kill();
    query.waitForFinished();
    return {};
  }
  if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return {};
  return QString::fromUtf8(query.readAllStandardOutput().split('\n').value(0)).trimmed();
}

bool isPackageInstaller(const QString& desktopFileId) {
  // Checked before the id becomes part of a path, so "../applications/installer.desktop" is
  // refused without opening a file.
  if (!Validator::isSafeLocalName(desktopFileId) || !desktopFileId.endsWith(QLatin1String(".desktop")))
    return false;
  for (const QString& folder : applicationFolders()) {
    QFile file(folder + u'/' + desktopFileId);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray entry = file.read(kMaxEntryBytes);
    // The first entry that opens decides, even with a no, so a user's entry hides a system one of
    // the same id.
    return entryList(entry, "Categories").contains(QLatin1String("PackageManager")) &&
           entryList(entry, "MimeType").contains(QLatin1String(kDebianPackageType));
  }
  return false;
}

}  // namespace kc
