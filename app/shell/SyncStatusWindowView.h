// The sync status window's widgets: the state image (a still picture, or an animated one while a
// sync runs or stops), the state text, and for uploads and for downloads the item in transfer, a
// progress bar, the percentage, the remaining time and the rate; below them, while the sync leaves
// items out, the list of those items with their reasons. The view only shows
// SyncStatusWinController's state, read again each time the controller says it changed, and
// tells the controller when the animation has stopped by itself; closing the window tells it too.
// Escape closes the window as its close box does (EscapeClosesWindow.h).
//
// Thread safety: main thread only.
#pragma once

#include <QWidget>
#include <optional>

#include "SyncStatusWinController.h"
#include "WindowPresence.h"

class QLabel;
class QMovie;
class QProgressBar;
class QTreeWidget;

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
  // The items left out: a row each, the path in the first column and the reason in the second;
  // hidden while there is none.
  QTreeWidget* leftOutList() const { return leftOutList_; }

  // Shows the controller's current state (also called after each change it reports).
  void refresh();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Direction makeDirection(const char* titleKey);
  static void show(const Direction& controls, const SyncDirectionDisplay& display);
  QTreeWidget* makeLeftOutList();
  void showLeftOut();

  SyncStatusWinController& controller_;
  WindowPresence presence_;
  QLabel* stateImage_;
  QLabel* stateAnimeImage_;
  QMovie* stateAnimation_;
  QLabel* stateText_;
  Direction upload_;
  Direction download_;
  QWidget* leftOutBox_ = nullptr;
  QTreeWidget* leftOutList_;
  // The rows the list holds: the progress redraws often, the list is filled only when it changed.
  std::optional<QList<SyncLeftOutRow>> shownLeftOut_;
};

}  // namespace kc
