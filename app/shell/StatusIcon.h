// The status item's icon and tooltip, worked out from the delegate's state, and the transient
// notifications: the StatusDisplay the application runs with.
//
// What runs comes from the application's record of running work (setRunningWork), and the icon
// follows the record: each token taken or released there updates the icon (updateMenuIcon). One
// rule (animates()) says from the record whether the icon animates: a sync that is not stopping
// (syncMode 2 shows the pause), a backup, a restore or a backup download, an import or a cloud
// file window's transfer. The cleanup and the update check run without animating it.
//
// updateMenuItem (login, running sync, monochrome preference "useMonochromeIcon"):
//   sync running                 "appTitleTooltipMessage"      "icon_100_32", mono "icon_114_32"
//   not logged in                "loginRequestTooltipMessage"  "icon_2_32" (both)
//   logged in, "syncInterval" 0  "appTitleTooltipMessage"      "icon_1_32",   mono "icon_101_32"
//   logged in, periodic sync     "appTitleTooltipMessage"      "icon_100_2_32", mono "icon_101_32"
// The monochrome icons carry the same tooltips as the colour ones.
//
// updateMenuTooltip, first matching row: offline "offlineTooltipMessage"; a file access
// "fileAccessTooltipMessage"; sync stopped "backupWorkAndSyncStopTooltipMessage" with a backup,
// else "syncStopTooltipMessage"; sync running "syncWorkAndBackupWorkTooltipMessage" with a backup,
// else "syncWorkTooltipMessage"; sync finished "backupWorkTooltipMessage" with a backup, else
// "syncSccessTooltipMessage"; sync finished with errors "backupWorkTooltipMessage" with a backup,
// else "syncErrorBalloonMessage"; a backup "backupWorkTooltipMessage"; idle with "syncInterval" 0
// "syncBeforeTooltipMessage"; otherwise "appTitleTooltipMessage".
//
// updateMenuIcon: offline "icon_2_32"; busy (animates()) animates;
// otherwise sync stopped "icon_100_3_32", sync finished with errors "icon_2_32", sync finished
// "icon_100_2_32", else "icon_100_2_32" with a periodic sync and "icon_1_32" without.
//
// The animation alternates "icon_100_1_32" and "icon_100_0_32" every half second while busy. A
// busy update starts it only by turning the state's iconChangeFlag from false to true
// (compare-exchange), and every claim gets a new generation that the running animation compares
// with its own after each pause, so one animation runs at a time even when an idle update and a
// busy one come during the same pause. An idle or offline update clears the flag and ends the
// generation: a frame switch of the animation that reaches the main queue after the update's image
// is dropped, and the animation ends after its pause. It also ends when the item is taken down.
//
// Nothing is shown while there is no item (setMenuBarItem(nullptr)); the notifications still
// go to the notifier, which needs no item.
//
// Thread safety: the StatusDisplay operations may be called from any thread: they read the state
// and the record where they are called and post every change of the item to the main queue, in
// call order; the record's changes update the icon on the thread that made them. The animation
// paces itself on a thread of the global pool. setMenuBarItem and setRunningWork are main thread
// only.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "DelegateState.h"
#include "RunningWork.h"
#include "StatusDisplay.h"

namespace kc {

class MenuBarItem;

// Where the transient notifications go (DesktopNotifications in the application).
class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // Main thread only. A time-out of 0 keeps the notification until the user closes it.
  virtual void notify(const QString& title, const QString& message, double timeoutSeconds) = 0;
};

class StatusIcon : public StatusDisplay, public std::enable_shared_from_this<StatusIcon> {
 public:
  static constexpr std::chrono::milliseconds kAnimationFrame{500};

  // What the icon reads besides the delegate's state and the record, and how the animation paces
  // itself; the product's are the account's login flag, the global pool and a real pause.
  struct Sources {
    std::function<bool()> loggedIn;
    std::function<void(std::function<void()>)> runInBackground;
    std::function<void(std::chrono::milliseconds)> sleep;
    static Sources product();
  };

  StatusIcon(std::shared_ptr<DelegateState> state, std::shared_ptr<DesktopNotifier> notifier,
             Sources sources = Sources::product());
  ~StatusIcon() override;
  StatusIcon(const StatusIcon&) = delete;
  StatusIcon& operator=(const StatusIcon&) = delete;

  // The item shown from now on, or none. Main thread only; the item must outlive the setting.
  void setMenuBarItem(MenuBarItem* item);
  // The application's record of running work, which the icon reads and follows from now on (it
  // becomes the record's observer); until set, a record of the icon's own in which nothing runs.
  // The icon must be owned by a shared_ptr.
  void setRunningWork(std::shared_ptr<RunningWork> runningWork);

  // Whether the icon animates while `running` says what runs and the state gives the sync's mode.
  static bool animates(const RunningWork& running, const DelegateState& state);

  void updateMenuItem() override;
  void updateMenuTooltip() override;
  void updateMenuIcon() override;
  void setMenuToolTip(const QString& toolTip) override;
  void setMenuIconImage(const QString& imageName) override;
  void menuItemNeedsDisplay() override;
  void showDeskTopMessage(const QString& title, const QString& message, double timeoutSeconds) override;

 private:
  struct Shared;

  // Ends the running animation, if any, and the frame switches it has posted.
  void endAnimation();
  void updateMenuIconAnimation(quint64 generation);
  // Runs the change on the main queue against the item of that moment, when there is one.
  static void onItem(std::shared_ptr<Shared> shared, std::function<void(MenuBarItem&)> change);

  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<DesktopNotifier> notifier_;
  const Sources sources_;
  const std::shared_ptr<Shared> shared_;
  RunningWorkSlot runningWork_;
};

}  // namespace kc
