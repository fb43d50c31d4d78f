/*
 * Opens and creates files below a folder descriptor. A relative path is first checked as text,
 * then tried with a single openat2 call, and walked folder by folder when that call fails with
 * ENOSYS or EPERM or when the walk is forced. Making folders builds on the same open, one
 * component at a time. A failure comes back as a closed descriptor with its cause in errno, so
 * nothing may disturb errno between a failed call and the return.
 */
#include "Beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <QFile>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <optional>

namespace kc::Beneath {
namespace {

std::atomic<bool> walkForced{false};

// The components of a relative path, or nothing (errno set) for a path that is not one.
std::optional<QStringList> componentsOf(const QString& relative) {
  if (relative.isEmpty()) return QStringList{};
  const QStringList components = relative.split(QLatin1Char('/'));
  for (const QString& component : components) {
    if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..")) {
      // "/etc/hostname" splits into an empty first component and gives EXDEV, as openat2 does for
      // an absolute path; "a//b", "a/" and "a/../b" give EINVAL.
      errno = component.isEmpty() && relative.startsWith(QLatin1Char('/')) ? EXDEV : EINVAL;
      return std::nullopt;
    }
  }
  return components;
}

FileDescriptor openInOneStep(int folderFd, const QByteArray& relative, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<quint64>(flags | O_CLOEXEC | O_NOFOLLOW);
  // openat2 fails with EINVAL when given a mode without a creating flag, where openat ignores it.
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return FileDescriptor(
      static_cast<int>(syscall(SYS_openat2, folderFd, relative.constData(), &how, sizeof how)));
}

// Each folder in turn, opened without following a link, then the last component the same way.
FileDescriptor openByWalk(int folderFd, const QStringList& components, int flags, mode_t mode) {
  if (components.isEmpty()) return FileDescriptor(::openat(folderFd, ".", flags | O_CLOEXEC, mode));
  // Owns the folder that `current` refers to after the first step; folderFd stays the caller's.
  FileDescriptor walked;
  int current = folderFd;
  for (qsizetype i = 0; i + 1 < components.size(); ++i) {
    // O_PATH needs no read permission on the folder, so one that may only be searched can still be
    // passed through.
    FileDescriptor next(::openat(current, QFile::encodeName(components[i]).constData(),
                                 O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (next && (::fstat(next.get(), &status) != 0 || !S_ISDIR(status.st_mode))) {
      next = FileDescriptor();
      errno = ELOOP;  // O_PATH opened the link itself
    }
    if (!next) return next;
    walked = std::move(next);
    current = walked.get();
  }
  return FileDescriptor(::openat(current, QFile::encodeName(components.last()).constData(),
                                 flags | O_CLOEXEC | O_NOFOLLOW, mode));
}

}  // namespace

FileDescriptor openFolder(const QString& path) {
  return FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor open(int folderFd, const QString& relative, int flags, mode_t mode) {
  const std::optional<QStringList> components = componentsOf(relative);
  if (!components) return {};
  if (!walkForced) {
    FileDescriptor opened = openInOneStep(
        folderFd, components->isEmpty() ? QByteArray(".") : QFile::encodeName(relative), flags, mode);
    // A kernel without the call, or a sandbox that refuses it.
    if (opened || (errno != ENOSYS && errno != EPERM)) return opened;
  }
  return openByWalk(folderFd, *components, flags, mode);
}

FileDescriptor makeFolders(int folderFd, const QString& relative) {
  const std::optional<QStringList> components = componentsOf(relative);
  if (!components) return {};
  FileDescriptor current = open(folderFd, QString(), O_RDONLY | O_DIRECTORY);
  for (const QString& component : *components) {
    if (!current) break;
    // EEXIST also covers a plain file or a link of that name; the open below refuses both.
    if (::mkdirat(current.get(), QFile::encodeName(component).constData(), 0777) != 0 && errno != EEXIST)
      return {};
    // The old folder stays open until the assignment, so the next one is resolved relative to it.
    current = open(current.get(), component, O_RDONLY | O_DIRECTORY);
  }
  return current;
}

QString pathThrough(int folderFd, const QString& name) {
  const QString folder = QStringLiteral("/proc/self/fd/%1").arg(folderFd);
  return name.isEmpty() ? folder : folder + QLatin1Char('/') + name;
}

// "a/" gives "a" and "", while "/c" gives "" and "c", just as a plain "c" does.
std::pair<QString, QString> splitLast(const QString& relative) {
  const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return {QString(), relative};
  return {relative.left(slash), relative.mid(slash + 1)};
}

void setWalkForced(bool forced) { walkForced = forced; }

}  // namespace kc::Beneath
