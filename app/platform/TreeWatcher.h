// Changes below a set of local folders, read from one inotify instance: each folder is watched
// with every folder beneath it, and a folder created or moved in later is watched as soon as its
// event is read. Hidden folders (a name starting with ".") are not entered and changes of hidden
// items are not reported: the folder sync leaves them alone. Symbolic links below a watched
// folder are not followed.
//
// Changes reported: an item created, deleted, moved in or out, written, closed after writing or
// given new attributes, and a watched folder itself deleted or moved. Reads are not changes.
//
// When the system's limit of watches per user is reached, the watches made so far are kept, the
// folders left over go unwatched, and one line is logged for the watcher's life; adding goes on
// being tried for folders created later (a watch freed elsewhere is then taken).
//
// Thread safety: none; one thread owns the object.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

namespace kc {

class TreeWatcher {
 public:
  struct Change {
    QString path;
    uint32_t mask = 0;  // the inotify event bits of every event on the path in one wait
  };

  TreeWatcher();
  ~TreeWatcher();
  TreeWatcher(const TreeWatcher&) = delete;
  TreeWatcher& operator=(const TreeWatcher&) = delete;

  // False when the inotify instance could not be made; nothing is then watched.
  bool isValid() const { return fd_ >= 0; }
  // Watches the folder and every non-hidden folder below it; false (logged) when the folder
  // itself could not be watched.
  bool watchTree(const QString& folder);
  // Waits up to `timeout` for changes and returns them, one per path in the order first seen,
  // after watching the folders that appeared. Empty when nothing changed in time.
  QList<Change> wait(std::chrono::milliseconds timeout);

  int watchCount() const { return int(folders_.size()); }
  bool limitReached() const { return limitLogged_; }
  // Tests: the number of watches after which adding fails as the system's limit makes it fail.
  void setWatchLimitForTesting(std::optional<int> limit) { testLimit_ = limit; }

 private:
  // One watch; false with errno set when it could not be made.
  bool watchFolder(const QString& folder, bool followLink);
  // Watches every non-hidden folder below the folder, not following links.
  void watchBelow(const QString& folder);
  void readEvents(QList<Change>& changes);

  int fd_ = -1;
  QHash<int, QString> folders_;  // watch descriptor -> folder path
  bool limitLogged_ = false;
  std::optional<int> testLimit_;
};

}  // namespace kc
