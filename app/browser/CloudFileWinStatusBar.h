// The bottom bar of a cloud file window and its sync button: the online state with the button that
// tests the connection again while offline, the sync and backup indicators with the backup's
// status label, the storage usage, and the sync start/stop button with its image and label. It
// writes its fields of the window's display: onlineText, the online status button's two flags, the
// sync and backup spinners, backupStatusLabel, syncButtonImage, syncButtonLabel, usedAmountText and
// usedAmountValue, and has the window refresh its view after each change (but for
// validateSyncButton(), which the window's rule pass calls before it refreshes).
//
// Thread safety: main thread only. The storage query and the connection tests run on Dispatch's
// pool and come back on the main queue; a result that arrives after the bar is gone is dropped
// (the connection test still sets the application online).
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace kc {

class StatusDisplay;
struct CloudFileWindowDisplay;
struct DelegateState;

class CloudFileWinStatusBar {
 public:
  // Writes into `display`, which outlives the bar; `notify` refreshes the window's view.
  CloudFileWinStatusBar(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
                        CloudFileWindowDisplay& display, std::function<void()> notify);
  CloudFileWinStatusBar(const CloudFileWinStatusBar&) = delete;
  CloudFileWinStatusBar& operator=(const CloudFileWinStatusBar&) = delete;

  // Starts a sync after the user's confirmation (a question), or stops the running one (also
  // offline); a start passes the online check first (whenOnline); refused while a cleanup runs.
  // Every window's toolbar shows the change at once.
  void stopResumeSyncButtonAction();
  // The sync button's image and label for the sync's state (running, stopping, stopped).
  void validateSyncButton();
  // Asks the backend for the used bytes; the usage line shows once it answered.
  void updateStorageInfo();
  // The bottom bar's button, offline only: tests the connection at once (disabled meanwhile) and,
  // when the service answers, sets the application and every window online. The status item
  // follows in either case.
  void onlineStatusButton();

  void setSyncIndicator(const QString& imageName, bool animating);
  void setBackupIndicator(const QString& imageName, bool animating);
  void setBackupStatusLabel(const QString& label);
  void showOnlineState(bool online);

 private:
  void showStorageUsage(quint64 usedBytes);
  // The button's work once online, or offline with a sync to stop.
  void stopOrStartSync();

  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<StatusDisplay> status_;
  CloudFileWindowDisplay& display_;
  const std::function<void()> notify_;
  // Dropped with the bar, so that late results see it is gone.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kc
