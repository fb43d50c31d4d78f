// The cleanup window's widgets: a still or animated state image, the state text, the folder being
// cleaned, a progress bar with its percentage, and the stop / "ok" button. The view only shows
// CleanupWinController's state, read again each time the controller says it changed; the button
// and the close box (and Escape, as it) go to the controller, which decides whether the window may close.
//
// Thread safety: main thread only.
#pragma once

#include <QWidget>

#include "CleanupWinController.h"
#include "WindowPresence.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kc {

class CleanupWindowView : public QWidget {
 public:
  explicit CleanupWindowView(CleanupWinController& controller, QWidget* parent = nullptr);
  ~CleanupWindowView() override;

  // The controls, for tests.
  QLabel* stateImage() const { return stateImage_; }
  QProgressBar* stateAnimation() const { return stateAnimation_; }
  QLabel* stateText() const { return stateText_; }
  QLabel* pathText() const { return pathText_; }
  QProgressBar* progress() const { return progress_; }
  QLabel* rateText() const { return rateText_; }
  QPushButton* stopButton() const { return stopButton_; }

  // Shows the controller's current state (also called after each change it reports).
  void refresh();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  CleanupWinController& controller_;
  WindowPresence presence_;
  QLabel* stateImage_;
  QProgressBar* stateAnimation_;
  QLabel* stateText_;
  QLabel* pathText_;
  QProgressBar* progress_;
  QLabel* rateText_;
  QPushButton* stopButton_;
};

}  // namespace kc
