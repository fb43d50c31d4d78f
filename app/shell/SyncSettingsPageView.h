// The file sync page's widgets: the start-at-launch box, the interval pop-up (its items carry
// their tags), the group of the five standard folder boxes with the button that shows the default
// sync folder dialog, and the group of the user folder table (check and path columns) with Add
// and Remove. The view only shows SyncSettingsPage's display, read again each time the page says
// it changed, and hands the user's changes to the page; what the view itself sets in the controls
// is not sent back. It gives the page its folder picker (QFileDialog::getExistingDirectory,
// titled "userFolderDialogTitle") and owns the default sync folder dialog.
//
// Thread safety: main thread only.
#pragma once

#include <QList>
#include <QWidget>

#include "SyncSettingsPage.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QTableWidget;

namespace kc {

class DefaultSyncFolderDialog;

class SyncSettingsPageView : public QWidget {
 public:
  // The table's columns.
  static constexpr int kCheckColumnIndex = 0;
  static constexpr int kPathColumnIndex = 1;

  explicit SyncSettingsPageView(SyncSettingsPage& page, QWidget* parent = nullptr);
  ~SyncSettingsPageView() override;

  // The controls, for tests.
  QCheckBox* startAtLaunchBox() const { return startAtLaunch_; }
  QComboBox* intervalPopup() const { return intervalPopup_; }
  QGroupBox* syncBox() const { return syncBox_; }
  QCheckBox* folderBox(int tag) const;
  QPushButton* confirmDefaultSyncFolderButton() const { return confirmButton_; }
  QGroupBox* userPathBox() const { return userPathBox_; }
  QTableWidget* userPathTable() const { return userPathTable_; }
  QPushButton* addUserFolderButton() const { return addButton_; }
  QPushButton* deleteUserFolderButton() const { return deleteButton_; }
  DefaultSyncFolderDialog* defaultSyncFolderDialog() const { return dialog_; }

  // Shows the page's current state (also called after each change it reports).
  void refresh();

 private:
  SyncSettingsPage& page_;
  QCheckBox* startAtLaunch_;
  QComboBox* intervalPopup_;
  QGroupBox* syncBox_;
  QList<std::pair<int, QCheckBox*>> folderBoxes_;
  QPushButton* confirmButton_;
  QGroupBox* userPathBox_;
  QTableWidget* userPathTable_;
  QPushButton* addButton_;
  QPushButton* deleteButton_;
  DefaultSyncFolderDialog* dialog_;
};

}  // namespace kc
