// The folders in the private temporary folder that hold the files a window's drags promised: one
// fresh folder per kept promise, named by a new UUID, so that no two drags share a file. The file
// manager that took the drop copies from them after the drag has ended, so they stay until this
// object goes: the window's controller and every drag still under way from it share it, and the
// last of them to go removes them all.
//
// Thread safety: main thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace kc {

class DragStagingFolders {
 public:
  DragStagingFolders() = default;
  ~DragStagingFolders();
  DragStagingFolders(const DragStagingFolders&) = delete;
  DragStagingFolders& operator=(const DragStagingFolders&) = delete;

  // A new empty folder; empty (after logging) when none could be made.
  QString make();
  // Removes a folder made here whose promise could not be kept, with what it holds.
  void remove(const QString& folder);

  const QStringList& folders() const { return folders_; }

 private:
  QStringList folders_;
};

}  // namespace kc
