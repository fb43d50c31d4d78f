// The folders in the private temporary folder that hold the files the drags out of the cloud file
// windows promised: one fresh folder per kept promise, named "drag-" and a new UUID, so that no two
// drags share a file. The file manager that took the drop copies from them at its own pace after
// the drag has ended, and nothing tells when it is done: so they stay as long as the application
// runs (one object for the process, shared()), are removed when it quits (empty()), and those an
// earlier run left behind (it crashed or was killed) are swept at the next start (sweepStale()).
//
// Thread safety: main thread only.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kc {

class DragStagingFolders {
 public:
  static DragStagingFolders& shared();

  DragStagingFolders() = default;
  DragStagingFolders(const DragStagingFolders&) = delete;
  DragStagingFolders& operator=(const DragStagingFolders&) = delete;

  // A new empty folder; empty (after logging) when none could be made.
  QString make();
  // Removes a folder made here whose promise could not be kept, with what it holds.
  void remove(const QString& folder);
  // Removes every folder made here, with what they hold.
  void empty();

  // Removes the staging folders in the private temporary folder last changed more than a day
  // before `now`: no drop of a run still going waits that long for its copy.
  static void sweepStale(const QDateTime& now = QDateTime::currentDateTimeUtc());

 private:
  QStringList folders_;
};

}  // namespace kc
