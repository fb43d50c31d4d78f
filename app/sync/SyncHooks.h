// What the sync needs of the layers above it, which it may not include: the application shell
// (network state, the transient message, the Trash) and the cloud file browser (a redraw). The
// shell installs real ones; tests install recording ones.
//
// Thread safety: called from the sync's worker thread; implementations post to the main queue
// where they touch windows.
#pragma once

#include <QString>

namespace kc {

class SyncShellHooks {
 public:
  virtual ~SyncShellHooks() = default;
  // False while the network check last found the service unreachable.
  virtual bool onlineFlag() = 0;
  // The transient notification with a title and message.
  virtual void showDeskTopMessage(const QString& title, const QString& message, int timeoutSeconds) = 0;
  // Moves a local item to the user's Trash; false when it stays where it was.
  virtual bool moveToTrash(const QString& path) = 0;
};

class SyncBrowserHooks {
 public:
  virtual ~SyncBrowserHooks() = default;
  // The cloud file windows reload their views.
  virtual void cloudFileNeedsDisplay() = 0;
};

}  // namespace kc
