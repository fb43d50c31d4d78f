// The desktop's side of Workspace. openFile() hands the file's URL to QDesktopServices (xdg-open
// and the desktop's MIME applications). openFileWithApplication() reads the desktop entry's Exec
// line, makes the command for the file (DesktopEntryCommand) and starts it detached; an entry
// that cannot be read, has no usable Exec line or whose program does not start answers false.
// showInFileManager() asks the file manager service (org.freedesktop.FileManager1.ShowItems with
// the file's URL and no startup id) on the bus, waiting for its answer under the busy cursor for
// at most showItemsTimeoutMs; when the bus or the service is missing, refuses or does not answer
// in time, it opens the file's folder through QDesktopServices instead.
//
// Thread safety: main thread only.
#pragma once

#include <QDBusConnection>

#include "Workspace.h"

namespace kc {

class DesktopWorkspace : public Workspace {
 public:
  static constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
  static constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
  static constexpr const char* kFileManagerInterface = "org.freedesktop.FileManager1";

  // Long enough for a file manager the bus has to start, short enough not to hang the window.
  static constexpr int kShowItemsTimeoutMs = 5000;

  explicit DesktopWorkspace(QDBusConnection bus, int showItemsTimeoutMs = kShowItemsTimeoutMs);

  bool openFile(const QString& path) override;
  bool openFileWithApplication(const QString& path, const QString& desktopEntryPath) override;
  bool showInFileManager(const QString& path) override;

 private:
  QDBusConnection bus_;
  const int showItemsTimeoutMs_;
};

}  // namespace kc
