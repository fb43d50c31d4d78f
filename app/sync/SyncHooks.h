// What the sync needs of the layers above it, which it may not include: the application shell
// (network state, the transient message, the Trash, the status item), its sync status window,
// and the cloud file browser (a redraw, the sync indicator). Hook interfaces of the application's
// one shape (ApplicationRoot.h): the shell hands in real ones, tests install recording ones, and
// none() gives the stand-ins.
//
// Thread safety: SyncShellHooks and cloudFileNeedsDisplay() are called from the sync's worker
// threads and from the thread that cancels; implementations post to the main queue where they
// touch windows, so the status item's changes take effect in the order they were made.
// SyncStatusWindow and showSyncRunning() are called on the main queue only.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "SyncLeftOut.h"
#include "Trash.h"

namespace kc {

class SyncShellHooks {
 public:
  virtual ~SyncShellHooks() = default;
  // Offline (so no run does anything), no Trash, no status item.
  static std::shared_ptr<SyncShellHooks> none();
  // False while the network check last found the service unreachable.
  virtual bool onlineFlag() = 0;
  // The transient notification with a title and message.
  virtual void showDeskTopMessage(const QString& title, const QString& message, int timeoutSeconds) = 0;
  // Moves the item `name` of the open folder `folderFd` to the user's Trash by that folder, never
  // by a path walked again, recorded there as coming from `originalPath`; tells where it went
  // there, or why it stayed where it was.
  virtual Trash::Outcome moveToTrash(int folderFd, const QString& name, const QString& originalPath) = 0;

  // The status item. The sync mode: 1 running, 2 stopped, 3 finished, 4 finished with errors (0,
  // idle, is the shell's initial value).
  virtual void setSyncMode(int mode) = 0;
  // 1 while a settings backup runs, 0 otherwise.
  virtual int backupMode() = 0;
  // Recompute the status item's tooltip and icon from the current modes.
  virtual void updateMenuTooltip() = 0;
  virtual void updateMenuIcon() = 0;
  // Set the tooltip, and the normal and highlighted icon images (by image name), as given.
  virtual void setMenuToolTip(const QString& toolTip) = 0;
  virtual void setMenuIconImage(const QString& imageName) = 0;
  virtual void menuItemNeedsDisplay() = 0;
  // The run's first failed transfer, or its first request that failed: the service may have gone
  // out of reach, so the shell checks the connection now rather than at its next periodic check.
  virtual void transferFailed() = 0;
};

class SyncBrowserHooks {
 public:
  virtual ~SyncBrowserHooks() = default;
  // No cloud file windows.
  static std::shared_ptr<SyncBrowserHooks> none();
  // The cloud file windows reload their views (the rows being transferred change).
  virtual void cloudFileNeedsDisplay() = 0;
  // Every cloud file window's sync indicator spins (or stops) and its toolbar revalidates.
  virtual void showSyncRunning(bool running) = 0;
};

enum class SyncDirection { Upload, Download };

// One direction's side of the status window after a progress report: the bar, the percentage
// text, and from the first byte on the remaining-time and rate texts (empty before).
struct SyncProgressDisplay {
  double percent = 0;
  QString percentage;
  QString remaining;
  QString rate;

  bool operator==(const SyncProgressDisplay&) const = default;
};

class SyncStatusWindow {
 public:
  virtual ~SyncStatusWindow() = default;
  // No status window.
  static std::shared_ptr<SyncStatusWindow> none();
  // 1 running, 2 stopping, any other value idle.
  virtual void changeState(int state) = 0;
  // The item being transferred in that direction; empty clears the field.
  virtual void showPath(SyncDirection direction, const QString& path) = 0;
  virtual void showProgress(SyncDirection direction, const SyncProgressDisplay& display) = 0;
  // The run that ended (state 0 shown just before) had failures, or the run could not start: the
  // message says so, and why.
  virtual void showFailure(const QString& message) = 0;
  // What the last completed run left out, with the reasons; it replaces what an earlier run left
  // out, so an item synced again leaves the list.
  virtual void showLeftOut(const QList<SyncLeftOutItem>& items) = 0;
  // The run that ended (state 0 shown just before) finished well: the message says when.
  virtual void showFinished(const QString& message) = 0;
};

// The hooks a SyncManager calls, held for as long as it lives; a member left as it is keeps its
// stand-in.
struct SyncHooks {
  std::shared_ptr<SyncShellHooks> shell = SyncShellHooks::none();
  std::shared_ptr<SyncBrowserHooks> browser = SyncBrowserHooks::none();
  std::shared_ptr<SyncStatusWindow> statusWindow = SyncStatusWindow::none();
};

}  // namespace kc
