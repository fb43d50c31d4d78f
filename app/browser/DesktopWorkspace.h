// The desktop's side of Workspace. openFile() runs the desktop's opener (xdg-open, which picks the
// application from the desktop's MIME associations) on the file's path and watches it: the file
// opened when the opener exits with status 0; a start that fails, a crash or another status (no
// application for the type, one that needs a terminal) means it did not. The opener may run as
// long as the application it starts; it is not stopped with the window or the application.
// openFileWithApplication() starts the desktop entry's application on the file through the
// desktop's own library (launchDesktopEntry); an entry that cannot be read, is no application or
// whose program is missing or does not start answers false.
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

  static constexpr const char* kOpener = "xdg-open";

  explicit DesktopWorkspace(QDBusConnection bus, int showItemsTimeoutMs = kShowItemsTimeoutMs,
                            QString opener = kOpener);

  void openFile(const QString& path, OpenDone done) override;
  bool openFileWithApplication(const QString& path, const QString& desktopEntryPath) override;
  bool showInFileManager(const QString& path) override;

 private:
  QDBusConnection bus_;
  const int showItemsTimeoutMs_;
  const QString opener_;
};

}  // namespace kc
