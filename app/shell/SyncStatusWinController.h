// The model behind the sync status window: what the window shows of the folder sync (per
// direction a progress bar, the percentage, the remaining time, the rate and the item in
// transfer; the still or animated state image and the state text) and whether it is on screen.
// The folder sync writes it through SyncStatusWindow; the widget view only reads it and tells it
// when the animation has stopped by itself. Tests drive it without a display.
//
// States (changeState), each shown as:
//   1 running:  fields cleared, animated image, "syncRunningStatusWinMessage"
//   2 stopping: animated image, "syncStoppingStatusWinMessage"; the fields keep their values
//   other:      fields cleared, still image, empty state text
// A run that ended leaves its message as the idle state's text: with failures beside a warning
// mark in place of the still image (showFailure), else beside the still image (showFinished).
// The bars show their values and nothing more: a Qt progress bar has no running sheen of its
// own, so only the state image tells that a sync runs.
// Cleared fields (clearDisplay): both bars at 0, remaining time, percentage and rate "--", both
// paths empty. Texts are the string table's.
// Apart from the states, the list of what the sync leaves out (showLeftOut): each item the last
// completed run left alone, with its reason, shown until a run syncs it again.
//
// Thread safety: main thread only (the folder sync posts its calls there).
#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "SyncHooks.h"

namespace kc {

// One direction's fields.
struct SyncDirectionDisplay {
  double progress = 0;
  QString remaining;
  QString percentage;
  QString rate;
  QString path;

  bool operator==(const SyncDirectionDisplay&) const = default;
};

struct SyncStatusDisplay {
  SyncDirectionDisplay upload;
  SyncDirectionDisplay download;
  bool stateImageVisible = true;
  // The still image is the warning mark: the last run ended with errors.
  bool stateWarning = false;
  bool stateAnimeImageVisible = false;
  // Whether the animated image runs; it may stop by itself (animationStopped()).
  bool stateAnimeAnimating = false;
  QString stateText;

  bool operator==(const SyncStatusDisplay&) const = default;
};

// One item the sync leaves out, as the window lists it: where it is and the reason's text.
struct SyncLeftOutRow {
  QString path;
  QString reason;

  bool operator==(const SyncLeftOutRow&) const = default;
};

class SyncStatusWinController : public SyncStatusWindow {
 public:
  struct View {
    SyncStatusDisplay display;
    bool visible = false;
    // Grows by one at each showWindow(), so a view raises the window once per request.
    quint64 raiseCount = 0;
  };

  // Starts idle with cleared fields, off screen.
  SyncStatusWinController();

  // SyncStatusWindow.
  void changeState(int state) override;
  void showPath(SyncDirection direction, const QString& path) override;
  void showProgress(SyncDirection direction, const SyncProgressDisplay& progress) override;
  // Idle, with the message as the state text and the warning mark until the next state change.
  void showFailure(const QString& message) override;
  // Replaces the list of what the sync leaves out; the states leave it as it is.
  void showLeftOut(const QList<SyncLeftOutItem>& items) override;
  // Idle, with the message as the state text beside the still image.
  void showFinished(const QString& message) override;

  // Resets the progress fields of both directions.
  void clearDisplay();
  // Puts the window on screen and brings it to the front.
  void showWindow();
  // The window was closed (by the user or at quit).
  void closeWindow();

  // The animated state image: whether it runs, the view's report that it stopped by itself, and
  // a restart.
  bool isAnimating() const { return view_.display.stateAnimeAnimating; }
  void animationStopped();
  void restartAnimation();

  const View& view() const { return view_; }
  const SyncStatusDisplay& display() const { return view_.display; }
  // What the last completed run left out, in the order it listed the items.
  const QList<SyncLeftOutRow>& leftOut() const { return leftOut_; }
  // Called after every change; the view reads view() then.
  void setViewUpdate(std::function<void()> update);

 private:
  static void clearFields(SyncStatusDisplay& display);
  SyncDirectionDisplay& side(SyncDirection direction);
  void changed();

  View view_;
  QList<SyncLeftOutRow> leftOut_;
  std::function<void()> update_;
};

}  // namespace kc
