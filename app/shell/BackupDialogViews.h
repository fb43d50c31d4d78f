// The two dialogs of a manual settings backup, each a thin view over its controller:
// - BackupProgressDialog: a busy bar while the run animates it, the progress text and Stop
//   (Escape and the close box press Stop), modal for the whole application while a run shows it;
// - BackupResultDialog: the result table (type, result) and OK (the close box presses OK); it
//   installs itself as its controller's session.
//
// Thread safety: main thread only.
#pragma once

#include <QDialog>

#include "BackupProgressWinController.h"
#include "BackupResultWinController.h"
#include "ModalDialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kc {

class BackupProgressDialog : public QDialog {
 public:
  explicit BackupProgressDialog(BackupProgressWinController& controller, QWidget* parent = nullptr);
  ~BackupProgressDialog() override;

  QProgressBar* progressBar() const { return progressBar_; }
  QLabel* progressTextField() const { return progressTextField_; }
  QPushButton* stopButton() const { return stopButton_; }

  // Shows the controller's current state (also called after each change it reports).
  void refresh();
  void reject() override;

 private:
  BackupProgressWinController& controller_;
  QProgressBar* progressBar_;
  QLabel* progressTextField_;
  QPushButton* stopButton_;
};

class BackupResultDialog : public ModalDialog {
 public:
  explicit BackupResultDialog(BackupResultWinController& controller, QWidget* parent = nullptr);
  ~BackupResultDialog() override;

  QTableWidget* tableView() const { return tableView_; }
  QPushButton* okButton() const { return okButton_; }

  // Fills the table from the controller's rows.
  void reloadData();
  void reject() override;

 private:
  BackupResultWinController& controller_;
  QTableWidget* tableView_;
  QPushButton* okButton_;
};

}  // namespace kc
