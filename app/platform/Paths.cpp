#include "Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <functional>

#include "AppLog.h"
#include "Bundle.h"

namespace kc::Paths {
namespace {

QString environmentPath(const char* name) {
  const QString value = qEnvironmentVariable(name);
  return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

QString passwordEntryHome() {
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? QString::fromLocal8Bit(entry->pw_dir) : QStringLiteral("/");
}

}  // namespace

QString homeDirectory() {
  const QString home = environmentPath("HOME");
  return home.isEmpty() ? passwordEntryHome() : home;
}

QString libraryDirectory() {
  const QString data = environmentPath("XDG_DATA_HOME");
  return data.isEmpty() ? homeDirectory() + QStringLiteral("/.local/share") : data;
}

QString configDirectory() {
  const QString config = environmentPath("XDG_CONFIG_HOME");
  return config.isEmpty() ? homeDirectory() + QStringLiteral("/.config") : config;
}

QString systemTemporaryDirectory() {
  const QString tmp = environmentPath("TMPDIR");
  return tmp.isEmpty() ? QStringLiteral("/tmp") : tmp;
}

bool ensurePrivateDirectory(const QString& path, uid_t owner, QString* failure) {
  const auto fail = [failure](const QString& reason) {
    if (failure) *failure = reason;
    return false;
  };
  const QByteArray native = QFile::encodeName(path);
  const QString parent = QFileInfo(path).absolutePath();
  if (!QFileInfo::exists(parent) && parent != QFileInfo(path).absoluteFilePath())
    ensurePrivateDirectory(parent, owner);
  if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
    return fail(QStringLiteral("mkdir: ") + QString::fromLocal8Bit(std::strerror(errno)));
  struct stat status {};
  if (lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != owner)
    return fail(QStringLiteral("not a folder of uid %1").arg(owner));
  if ((status.st_mode & 07777) != 0700 && chmod(native.constData(), 0700) != 0)
    return fail(QStringLiteral("chmod: ") + QString::fromLocal8Bit(std::strerror(errno)));
  return true;
}

bool ensurePrivateDirectories(const QString& root, const QString& path, QString* failure) {
  const QString top = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
  const QString bottom = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QStringList chain{bottom};
  if (bottom.startsWith(top + u'/')) {
    for (QString folder = QFileInfo(bottom).path(); folder != top; folder = QFileInfo(folder).path())
      chain.prepend(folder);
    chain.prepend(top);
  }
  for (const QString& folder : chain)
    if (!ensurePrivateDirectory(folder, geteuid(), failure)) return false;
  return true;
}

bool writePrivateFile(const QString& path, const QByteArray& data, QString* failure) {
  QSaveFile file(path);
  // The temporary file is narrowed before a byte goes in; the rename keeps its mode.
  const bool written = file.open(QIODevice::WriteOnly) && fchmod(file.handle(), 0600) == 0 &&
                       file.write(data) == data.size() && file.commit();
  if (!written && failure) *failure = file.errorString();
  return written;
}

bool makeTreePrivate(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat status {};
  if (lstat(native.constData(), &status) != 0) return false;
  if (S_ISLNK(status.st_mode)) return true;
  const mode_t wanted = S_ISDIR(status.st_mode) ? 0700 : 0600;
  bool narrowed = (status.st_mode & 07777) == wanted || chmod(native.constData(), wanted) == 0;
  if (!S_ISDIR(status.st_mode)) return narrowed;
  const QStringList names =
      QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) narrowed = makeTreePrivate(path + u'/' + name) && narrowed;
  return narrowed;
}

QString privateTemporaryDirectoryPath() {
  return systemTemporaryDirectory() + u'/' + Bundle::bundleIdentifier() + u'-' + QString::number(geteuid());
}

QString privateTemporaryDirectory() {
  const QString path = privateTemporaryDirectoryPath();
  QString failure;
  if (ensurePrivateDirectory(path, geteuid(), &failure)) return path;
  KC_LOG("",
         "Failed:NSFileManager::createDirectoryAtPath:withIntermediateDirectories:attributes:error:[%s, "
         "path=%s]",
         qUtf8Printable(failure), qUtf8Printable(path));
  return {};
}

bool openPrivateFile(QFile& file, QIODevice::OpenMode mode) {
  return file.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString userFolder(UserFolder folder) {
  switch (folder) {
    case UserFolder::Desktop:
      return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case UserFolder::Documents:
      return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case UserFolder::Downloads:
      return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    case UserFolder::Pictures:
      return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    case UserFolder::Music:
      return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    case UserFolder::Movies:
      return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    case UserFolder::Sync:
      return homeDirectory() + QStringLiteral("/Sync");
    case UserFolder::CameraUpload:
      return homeDirectory() + QStringLiteral("/CameraUpload");
  }
  return {};
}

namespace {

// Walks the path component by component: a component that does not exist as written takes the
// name of the first entry of its folder that `sameName` accepts; one that matches nothing is kept
// as written.
QString resolveComponents(const QString& path,
                          const std::function<bool(const QString&, const QString&)>& sameName) {
  const bool absolute = path.startsWith(u'/');
  QString resolved = absolute ? QStringLiteral("/") : QString();
  const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
  for (const QString& component : components) {
    const QString base = resolved.isEmpty() ? QStringLiteral(".") : resolved;
    QString chosen = component;
    if (!QFileInfo::exists(QDir(base).filePath(component))) {
      const QStringList entries =
          QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
      for (const QString& entry : entries) {
        if (sameName(entry, component)) {
          chosen = entry;
          break;
        }
      }
    }
    if (!resolved.isEmpty() && !resolved.endsWith(u'/')) resolved += u'/';
    resolved += chosen;
  }
  return resolved;
}

}  // namespace

QString resolveCaseInsensitive(const QString& path) {
  return resolveComponents(path, [](const QString& entry, const QString& component) {
    return entry.compare(component, Qt::CaseInsensitive) == 0;
  });
}

QString resolveNormalizationForm(const QString& path) {
  return resolveComponents(path, [](const QString& entry, const QString& component) {
    return entry.normalized(QString::NormalizationForm_C) ==
           component.normalized(QString::NormalizationForm_C);
  });
}

}  // namespace kc::Paths
