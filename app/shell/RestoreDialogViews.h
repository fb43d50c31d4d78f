// The three dialogs of a settings restore and of a backup download, each a thin view over its
// controller:
// - RestoreConfirmDialog: the question, Cancel and Restore (the close box cancels);
// - RestoreProgressDialog: title, title text, a busy bar while the run animates it, the progress
//   text and Stop (Escape and the close box press Stop), modal for the whole application while a
//   run shows it;
// - RestoreResultDialog: the result table (type, result) and OK (the close box presses OK).
// The two small dialogs install themselves as their controller's session.
//
// Thread safety: main thread only.
#pragma once

#include <QDialog>

#include "ModalDialog.h"
#include "RestoreConfirmWinController.h"
#include "RestoreProgressWinController.h"
#include "RestoreResultWinController.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kc {

class RestoreConfirmDialog : public ModalDialog {
 public:
  explicit RestoreConfirmDialog(RestoreConfirmWinController& controller, QWidget* parent = nullptr);
  ~RestoreConfirmDialog() override;

  QPushButton* restoreButton() const { return restoreButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

  void reject() override;

 private:
  RestoreConfirmWinController& controller_;
  QPushButton* restoreButton_;
  QPushButton* cancelButton_;
};

class RestoreProgressDialog : public QDialog {
 public:
  explicit RestoreProgressDialog(RestoreProgressWinController& controller, QWidget* parent = nullptr);
  ~RestoreProgressDialog() override;

  QLabel* titleText() const { return titleText_; }
  QProgressBar* progress() const { return progress_; }
  QLabel* progressText() const { return progressText_; }
  QPushButton* stopButton() const { return stopButton_; }

  // Shows the controller's current state (also called after each change it reports).
  void refresh();
  void reject() override;

 private:
  RestoreProgressWinController& controller_;
  QLabel* titleText_;
  QProgressBar* progress_;
  QLabel* progressText_;
  QPushButton* stopButton_;
};

class RestoreResultDialog : public ModalDialog {
 public:
  explicit RestoreResultDialog(RestoreResultWinController& controller, QWidget* parent = nullptr);
  ~RestoreResultDialog() override;

  QTableWidget* table() const { return table_; }
  QPushButton* okButton() const { return okButton_; }

  // Fills the table from the controller's rows.
  void reloadData();
  void reject() override;

 private:
  RestoreResultWinController& controller_;
  QTableWidget* table_;
  QPushButton* okButton_;
};

}  // namespace kc
