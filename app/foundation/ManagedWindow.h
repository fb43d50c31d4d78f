// The windows that WinManager keeps while they are open. The windows themselves are built above
// this library, with widgets; the registry and the code that walks it (the folder sync, the
// settings backup, the shell) see them only through these interfaces. Main thread only.
#pragma once

#include <QString>

namespace kc {

class ManagedWindow {
 public:
  virtual ~ManagedWindow() = default;
  // Closes the window; the window then removes itself from its WinManager list.
  virtual void close() = 0;
};

// An open cloud file window, as the folder sync, the settings backup and the
// connectivity check update it.
class CloudFileWindow : public ManagedWindow {
 public:
  // Reloads the list and icon views, so they show the current transfer state of each item.
  virtual void reloadFileViews() = 0;
  // The image and animation of the sync and backup indicators.
  virtual void setSyncIndicator(const QString& imageName, bool animating) = 0;
  virtual void setBackupIndicator(const QString& imageName, bool animating) = 0;
  // The label of the toolbar item that shows the backup state.
  virtual void setBackupStatusLabel(const QString& label) = 0;
  // Asks the toolbar to enable or disable its items again (a run started or ended).
  virtual void validateToolbarItems() = 0;
  // The result of the last connectivity check: the text "online" or "offline", and while offline
  // the button with which the user tests again.
  virtual void showOnlineState(bool online) = 0;
  // Shows the window and brings it to the front (a second start of the program shows the last one).
  virtual void showWindow() = 0;
  // Hides the window, which stays in WinManager's list (the last window at quit).
  virtual void orderOut() = 0;
};

}  // namespace kc
