// What the browser asks of the desktop for a local file: open it in the default application, open
// it in a chosen application (given by its desktop entry), or show it in the file manager.
// openFile() answers later, once the desktop's opener has said whether it found an application
// for the file and started it; the other two answer at once whether the desktop took the request.
// What the application does afterwards is its own. desktop() is the desktop's own
// (DesktopWorkspace); tests install recording ones.
//
// Thread safety: main thread only.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace kc {

class Workspace {
 public:
  virtual ~Workspace() = default;

  // Called once, on the main thread: whether the file opened.
  using OpenDone = std::function<void(bool opened)>;

  virtual void openFile(const QString& path, OpenDone done) = 0;
  virtual bool openFileWithApplication(const QString& path, const QString& desktopEntryPath) = 0;
  virtual bool showInFileManager(const QString& path) = 0;

  // The desktop's, on the session bus.
  static std::shared_ptr<Workspace> desktop();
};

}  // namespace kc
