// The backup page's widgets: the automatic backup check box, the interval field, the item list
// (one check box per row of the page's backupList), Revert to Defaults, the two last-backup dates
// and Backup Now; and, as its own windows, the manual backup's progress and result dialogs. The
// view only shows BackupSettingsPage's display, read again each time the page says it changed,
// and hands the user's changes to it; what the view itself sets is not sent back. The interval
// field hands its text over when its editing ends (Return, or the focus leaving it).
//
// Thread safety: main thread only.
#pragma once

#include <QWidget>

#include "BackupSettingsPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kc {

class ProgressWindowView;
class ResultDialog;

class BackupSettingsPageView : public QWidget {
 public:
  explicit BackupSettingsPageView(BackupSettingsPage& page, QWidget* parent = nullptr);
  ~BackupSettingsPageView() override;

  // The controls, for tests.
  QCheckBox* backupCheckButton() const { return backupCheckButton_; }
  QLineEdit* backupIntervalTextField() const { return backupIntervalTextField_; }
  QListWidget* backupListTableView() const { return backupListTableView_; }
  QPushButton* revertDefaultButton() const { return revertDefaultButton_; }
  QPushButton* backupNowButton() const { return backupNowButton_; }
  QLabel* lastAutoBackupDateTextField() const { return lastAutoBackupDateTextField_; }
  QLabel* lastManualBackupDateTextField() const { return lastManualBackupDateTextField_; }
  ProgressWindowView& progressDialog() const { return *progressDialog_; }
  ResultDialog& resultDialog() const { return *resultDialog_; }

  // Shows the page's current state (also called after each change it reports).
  void refresh();

 private:
  BackupSettingsPage& page_;
  QCheckBox* backupCheckButton_;
  QLineEdit* backupIntervalTextField_;
  QListWidget* backupListTableView_;
  QPushButton* revertDefaultButton_;
  QPushButton* backupNowButton_;
  QLabel* lastAutoBackupDateTextField_;
  QLabel* lastManualBackupDateTextField_;
  ProgressWindowView* progressDialog_;
  ResultDialog* resultDialog_;
  bool refreshing_ = false;
  bool inIntervalAction_ = false;
};

}  // namespace kc
