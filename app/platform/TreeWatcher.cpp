/*
 * Turns raw inotify records into one change per path, with the help of a map from watch descriptor
 * to folder path. watchTree() watches the top folder and leaves the rest to watchBelow(); both add
 * watches through watchFolder(), which fills the map and leaves the reason of a failure in errno.
 * wait() polls the descriptor, then readEvents() drains it, drops entries of ended watches, and
 * finally watches the folders that appeared.
 */
#include "TreeWatcher.h"

#include <errno.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <cstring>

#include "AppLog.h"

namespace kc {

namespace {

constexpr uint32_t kChangeMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                 IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

bool isHidden(const QString& name) { return name.startsWith(u'.'); }

}  // namespace

// Non-blocking, so that readEvents() can read until nothing is queued instead of hanging on the
// last read.
TreeWatcher::TreeWatcher() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) KC_LOG("", "Failed:inotify_init1[%s]", strerror(errno));
}

TreeWatcher::~TreeWatcher() {
  if (fd_ >= 0) close(fd_);
}

bool TreeWatcher::watchFolder(const QString& folder, bool followLink) {
  int wd = -1;
  // Stays ENOSPC when the test limit skips the call, so callers see the same error as at the
  // system's limit.
  int error = ENOSPC;
  if (!testLimit_ || watchCount() < *testLimit_) {
    const uint32_t mask = kChangeMask | IN_ONLYDIR | (followLink ? 0 : IN_DONT_FOLLOW);
    wd = inotify_add_watch(fd_, QFile::encodeName(folder).constData(), mask);
    error = errno;
  }
  if (wd >= 0) {
    // A folder that is already watched yields the same descriptor again, so after a rename within
    // the tree this replaces the old path with the new one.
    folders_.insert(wd, folder);
    return true;
  }
  if (error == ENOSPC && !limitLogged_) {
    limitLogged_ = true;
    KC_LOG("",
           "Failed:inotify_add_watch[watch limit reached, %d folders watched, the rest waits for "
           "the periodic sync]",
           watchCount());
  }
  // Logging may have changed errno, and the callers tell the limit from other failures by it.
  errno = error;
  return false;
}

bool TreeWatcher::watchTree(const QString& folder) {
  if (fd_ < 0) return false;
  if (!watchFolder(folder, true)) {
    if (errno != ENOSPC)
      KC_LOG("", "Failed:inotify_add_watch[%s, %s]", strerror(errno), qUtf8Printable(folder));
    return false;
  }
  watchBelow(folder);
  return true;
}

void TreeWatcher::watchBelow(const QString& folder) {
  QStringList pending{folder};
  while (!pending.isEmpty()) {
    const QDir dir(pending.takeLast());
    // QDir leaves hidden entries out unless asked for them.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
      const QString child = dir.filePath(name);
      // The watch is made before the child is listed: a folder created in between is then either
      // listed or reported by an event. Failures other than the limit, such as a folder just
      // deleted, skip only that branch.
      if (watchFolder(child, false)) {
        pending.append(child);
      } else if (errno == ENOSPC) {
        return;  // no watch left for anything else in this walk
      }
    }
  }
}

QList<TreeWatcher::Change> TreeWatcher::wait(std::chrono::milliseconds timeout) {
  QList<Change> changes;
  if (fd_ < 0) return changes;
  pollfd ready{fd_, POLLIN, 0};
  if (poll(&ready, 1, int(timeout.count())) <= 0) return changes;
  readEvents(changes);
  return changes;
}

void TreeWatcher::readEvents(QList<Change>& changes) {
  // Path to index in `changes`; an index stays right while the list grows.
  QHash<QString, qsizetype> seen;
  QStringList newFolders;
  const auto note = [&](const QString& path, uint32_t mask) {
    const auto it = seen.constFind(path);
    if (it != seen.constEnd()) {
      changes[*it].mask |= mask;
      return;
    }
    seen.insert(path, changes.size());
    changes.append({path, mask});
  };

  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t length = read(fd_, buffer, sizeof buffer);
    if (length <= 0) break;  // EAGAIN: everything queued has been read
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += ssize_t(sizeof(inotify_event) + event->len);
      // An overflow record belongs to no watch (its wd is -1), so it must be caught before the
      // folder lookup, which would drop it. It is reported with an empty path.
      if (event->mask & IN_Q_OVERFLOW) {
        // Events were lost; whatever they were, something changed.
        note(QString(), event->mask);
        continue;
      }
      // The kernel has ended this watch, for instance because the folder was deleted; removing the
      // entry also lowers watchCount().
      if (event->mask & IN_IGNORED) {
        folders_.remove(event->wd);
        continue;
      }
      const QString folder = folders_.value(event->wd);
      if (folder.isEmpty()) continue;
      // Without a name the event concerns the watched folder itself. Its parent's watch may report
      // the same change with a name; both give the same path, so note() merges them.
      if (event->len == 0) {
        note(folder, event->mask);
        continue;
      }
      const QString name = QFile::decodeName(event->name);
      if (isHidden(name)) continue;
      const QString path = folder + u'/' + name;
      note(path, event->mask);
      if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) newFolders.append(path);
    }
  }
  // For "new/inner" made in one go, perhaps only "new" has an event, as it had no watch yet when
  // "inner" was made; watchBelow() finds "inner".
  for (const QString& folder : newFolders) {
    if (watchFolder(folder, false)) watchBelow(folder);
  }
}

}  // namespace kc
