// The sync status window's widgets: the state image (a still picture, or an animated one while a
// sync runs or stops), the state text, and for uploads and for downloads the item in transfer, a
// progress bar, the percentage, the remaining time and the rate. The view only shows
// SyncStatusWinController's state, read again each time the controller says it changed, and
// tells the controller when the animation has stopped by itself; closing the window tells it too.
// Escape closes the window as its close box does (EscapeClosesWindow.h).
//
// Thread safety: main thread only.
#pragma once

#include <QWidget>

#include "SyncStatusWinController.h"
#include "WindowPresence.h"

class QLabel;
class QMovie;
class QProgressBar;

namespace kc {

class SyncStatusWindowView : public QWidget {
 public:
  explicit SyncStatusWindowView(SyncStatusWinController& controller, QWidget* parent = nullptr);
  ~SyncStatusWindowView() override;

  // One direction's controls.
  struct Direction {
    QLabel* path;
    QProgressBar* progress;
    QLabel* percentage;
    QLabel* remaining;
    QLabel* rate;
  };
  // The controls, for tests.
  QLabel* stateImage() const { return stateImage_; }
  QLabel* stateAnimeImage() const { return stateAnimeImage_; }
  QMovie* stateAnimation() const { return stateAnimation_; }
  QLabel* stateText() const { return stateText_; }
  const Direction& upload() const { return upload_; }
  const Direction& download() const { return download_; }

  // Shows the controller's current state (also called after each change it reports).
  void refresh();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Direction makeDirection(const char* titleKey);
  static void show(const Direction& controls, const SyncDirectionDisplay& display);

  SyncStatusWinController& controller_;
  WindowPresence presence_;
  QLabel* stateImage_;
  QLabel* stateAnimeImage_;
  QMovie* stateAnimation_;
  QLabel* stateText_;
  Direction upload_;
  Direction download_;
};

}  // namespace kc
