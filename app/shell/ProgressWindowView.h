// The transfer progress window's dialog: the run's title, the item in transfer, a progress bar
// (busy while the run counts), the proceeded and remaining texts and a Cancel button, modal for the
// whole application while a run shows it.
// The view only shows ProgressWinController's state; Cancel, Escape and the close box go to the
// controller's cancelAction() and leave the window up until the run ends.
//
// Thread safety: main thread only.
#pragma once

#include <QDialog>

#include "ProgressWinController.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kc {

class ProgressWindowView : public QDialog {
 public:
  explicit ProgressWindowView(ProgressWinController& controller, QWidget* parent = nullptr);
  ~ProgressWindowView() override;

  // The controls, for tests.
  QLabel* fileName() const { return fileName_; }
  QProgressBar* progress() const { return progress_; }
  QLabel* proceeded() const { return proceeded_; }
  QLabel* remaining() const { return remaining_; }
  QPushButton* cancelButton() const { return cancelButton_; }

  // Shows the controller's current state (also called after each change it reports).
  void refresh();

  // Escape and the close box ask for a cancel; the run closes the window.
  void reject() override;

 private:
  ProgressWinController& controller_;
  QLabel* fileName_;
  QProgressBar* progress_;
  QLabel* proceeded_;
  QLabel* remaining_;
  QPushButton* cancelButton_;
};

}  // namespace kc
