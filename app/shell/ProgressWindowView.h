// The dialog of a progress window, a thin view over its ProgressWinController, modal for the whole
// application while a run shows it. Which parts it has is the window's own (ProgressWindowParts):
// the transfer window shows the item in transfer (a long path elided in the middle), the bar, the
// proceeded and remaining texts and Cancel; the settings windows a title text, a bar that is only
// animated, the progress text and Stop, or no button at all (the import's). The button, Escape and
// the close box go to the controller's cancelAction() and leave the window up until the run ends;
// without a button they do nothing.
//
// Thread safety: main thread only.
#pragma once

#include <QDialog>

#include "ProgressWinController.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kc {

struct ProgressWindowParts {
  // The window's title while the run gives none; null: none.
  const char* titleKey = nullptr;
  bool titleText = false;
  bool fileName = false;
  bool progressText = false;
  // The proceeded and remaining texts.
  bool counters = false;
  // The button's title; null: no button.
  const char* buttonKey = nullptr;
};

// The windows' parts, by the run that puts them up.
inline constexpr ProgressWindowParts kTransferProgressParts{
    .titleKey = "progressWindowTitle", .fileName = true, .counters = true, .buttonKey = "cancel"};
inline constexpr ProgressWindowParts kBackupProgressParts{
    .titleKey = "backupProgressWindowTitle", .progressText = true, .buttonKey = "stop"};
inline constexpr ProgressWindowParts kRestoreProgressParts{
    .titleText = true, .progressText = true, .buttonKey = "stop"};
inline constexpr ProgressWindowParts kImportProgressParts{.titleText = true};

class ProgressWindowView : public QDialog {
 public:
  ProgressWindowView(ProgressWinController& controller, const ProgressWindowParts& parts,
                     QWidget* parent = nullptr);
  ~ProgressWindowView() override;

  // The controls, for tests; null where the window has no such part.
  QLabel* titleText() const { return titleText_; }
  QLabel* fileName() const { return fileName_; }
  QProgressBar* progress() const { return progress_; }
  QLabel* progressText() const { return progressText_; }
  QLabel* proceeded() const { return proceeded_; }
  QLabel* remaining() const { return remaining_; }
  QPushButton* cancelButton() const { return cancelButton_; }

  // Shows the controller's current state (also called after each change it reports).
  void refresh();

  // Escape and the close box press the button, where there is one.
  void reject() override;

 private:
  ProgressWinController& controller_;
  const char* const titleKey_;
  QLabel* titleText_ = nullptr;
  QLabel* fileName_ = nullptr;
  QProgressBar* progress_;
  QLabel* progressText_ = nullptr;
  QLabel* proceeded_ = nullptr;
  QLabel* remaining_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace kc
