// The model behind the cleanup window: what the window shows (state text, still or animated state
// image, the folder being cleaned, the progress bar with its percentage, and one button that
// stops the run or, once it has ended, closes the window) and what its button and close box do.
// The widget view only reads it; tests drive it without a display.
//
// States (CleanupWindow.h), each shown as:
//   1 preparation:  reset display, animated image, "preparationText"
//   2 running:      progress bar animated, animated image, "cleanupRunningStatusWinMessage"
//   3 stopping:     animated image, button disabled, "cleanupStoppingStatusWinMessage"
//   4 finished:     still image, path empty, button "ok", "cleanupFinishStatusWinMessage"; the bar
//                   keeps its value
//   5 nothing to do, 6 time-out, 7 other error: reset display, button "ok", and
//                   "cleanupUnnecessaryStatusWinMessage", "cleanupTimeoutErrorWinMessage",
//                   "cleanupOtherErrorWinMessage"
//   anything else:  reset display only.
// Reset display: still image, bar at 0 and still, percentage "--", path empty, button "stop" and
// enabled, state text empty. Texts are the string table's.
// Once stopping is shown, a late 1 or 2 from the run (sent before it saw the stop) does not bring
// the stop button back; the run's end closes the window.
//
// The button stops a running cleanup (the window stays open, showing state 3, until the run has
// ended and closes it) and otherwise closes the window; the close box does the same, so a running
// cleanup cannot be closed away.
//
// Thread safety: the CleanupWindow operations and the readers may be called from any thread and
// apply at once under mutex_, in the order called; the view is told on the main queue after each
// change and reads the state then. The button and close-box handlers run on the main thread.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "CleanupManager.h"
#include "CleanupWindow.h"

namespace kc {

struct CleanupDisplay {
  int state = CleanupState::kIdle;
  bool stillImageVisible = true;
  bool animeImageVisible = false;
  bool progressAnimating = false;
  double progressValue = 0;
  QString rateText;
  QString pathText;
  QString buttonTitle;
  bool buttonEnabled = true;
  QString stateText;

  bool operator==(const CleanupDisplay&) const = default;
};

class CleanupWinController : public CleanupWindow {
 public:
  struct View {
    CleanupDisplay display;
    bool visible = false;
    // Grows by one at each showWindow(), so a view raises the window once per request.
    quint64 raiseCount = 0;
  };

  explicit CleanupWinController(CleanupManager& manager);

  // CleanupWindow.
  void showWindow() override;
  void closeWindow() override;
  void changeState(int state) override;
  void setPathTextField(const QString& text) override;
  void setProgressField(double percent) override;

  View view() const;
  CleanupDisplay display() const { return view().display; }
  // Called on the main queue after every change; the view reads view() then.
  void setViewUpdate(std::function<void()> update);

  // Resets the display and shows the idle state.
  void awakeFromNib();
  // Whether the window may close now: true when no cleanup runs; otherwise asks it to stop,
  // shows the stopping state and answers false.
  bool stopAction();
  void stopButtonAction();
  // The close box: stopAction().
  bool windowShouldClose();
  // The window has closed (by the button, the close box or the run): the display is reset.
  void windowWillClose();

 private:
  struct Shared {
    mutable std::mutex mutex;
    View view;                     // guarded by mutex
    std::function<void()> update;  // guarded by mutex
  };

  // Applies the change under the lock, then tells the view on the main queue.
  void change(const std::function<void(View&)>& apply);
  static void clearDisplay(CleanupDisplay& display);
  static void showState(CleanupDisplay& display, int state);

  CleanupManager& manager_;
  const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace kc
