// The restore window's widgets: the table of Mac devices with their kinds' icons, the pages
// "init" (no device chosen) and "restore" (the backup pop-up, the six group boxes, each off with
// its reason when it is not offered, Restore and Download), and Cancel, which Escape presses too
// (EscapeClosesWindow.h). The view only shows RestoreWinController's display, read again each time
// the controller says it changed, and hands the user's choices and buttons to it; what the view
// itself sets in the controls is not sent back.
//
// Thread safety: main thread only.
#pragma once

#include <QWidget>

#include "RestoreWinController.h"
#include "WindowPresence.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace kc {

class RestoreWindowView : public QWidget {
 public:
  explicit RestoreWindowView(RestoreWinController& controller, QWidget* parent = nullptr);
  ~RestoreWindowView() override;

  // The controls, for tests.
  QTableWidget* deviceTable() const { return deviceTable_; }
  QStackedWidget* tabs() const { return tabs_; }
  QComboBox* backupPopup() const { return backupPopup_; }
  QCheckBox* checkBox(RestoreGroup group) const;
  QPushButton* restoreButton() const { return restoreButton_; }
  QPushButton* downloadButton() const { return downloadButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  // The name of the page shown: "init" or "restore".
  QString shownTab() const;

  // Shows the controller's current state (also called after each change it reports).
  void refresh();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Each time the window shows, the keyboard starts at the device table.
  void showEvent(QShowEvent* event) override;

 private:
  RestoreWinController& controller_;
  WindowPresence presence_;
  QTableWidget* deviceTable_;
  QStackedWidget* tabs_;
  QComboBox* backupPopup_;
  QList<std::pair<RestoreGroup, QCheckBox*>> checkBoxes_;
  QPushButton* restoreButton_;
  QPushButton* downloadButton_;
  QPushButton* cancelButton_;
};

}  // namespace kc
