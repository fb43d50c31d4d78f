// The windows of the shell's status windows: makes the view of the sync status window, of the
// transfer progress window and of the desktop message window, each of which installs itself as
// its controller's view. The program makes one beside the controllers, after its application
// object, and keeps it as long as them.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

namespace kc {

class DesktopMessageWinController;
class ProgressWinController;
class SyncStatusWinController;
class DesktopMessageWindowView;
class ProgressWindowView;
class SyncStatusWindowView;

class ShellWindowViews {
 public:
  ShellWindowViews(SyncStatusWinController& syncStatus, ProgressWinController& progress,
                   DesktopMessageWinController& desktopMessage);
  ~ShellWindowViews();
  ShellWindowViews(const ShellWindowViews&) = delete;
  ShellWindowViews& operator=(const ShellWindowViews&) = delete;

  // The views, for pictures of them.
  SyncStatusWindowView& syncStatus();
  ProgressWindowView& progress();
  DesktopMessageWindowView& desktopMessage();

 private:
  struct Views;
  std::unique_ptr<Views> views_;
};

}  // namespace kc
