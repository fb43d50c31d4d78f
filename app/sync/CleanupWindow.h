// What a cleanup run shows in its window: the window's controller implements it, the shell hands
// it to CleanupManager, and tests record it.
//
// States: 1 preparation (listing the cloud), 2 running (removing), 3 stopping (set by the window
// itself when the user stops the run), 4 finished, 5 nothing to clean up, 6 time-out error,
// 7 other error; any other number shows the idle display.
//
// Thread safety: every operation may be called from the cleanup's worker thread; an
// implementation brings what it shows onto the main thread itself, keeping the order of calls.
#pragma once

#include <QString>

namespace kc {

namespace CleanupState {
constexpr int kIdle = 0;
constexpr int kPreparation = 1;
constexpr int kRunning = 2;
constexpr int kStopping = 3;
constexpr int kFinished = 4;
constexpr int kNothingToDo = 5;
constexpr int kTimeoutError = 6;
constexpr int kOtherError = 7;
}  // namespace CleanupState

class CleanupWindow {
 public:
  virtual ~CleanupWindow() = default;
  // Opens the window or brings it to the front.
  virtual void showWindow() = 0;
  // Closes the window without asking whether it may close.
  virtual void closeWindow() = 0;
  virtual void changeState(int state) = 0;
  // The folder or step being cleaned.
  virtual void setPathTextField(const QString& text) = 0;
  // The progress in percent, 0 to 100.
  virtual void setProgressField(double percent) = 0;
};

}  // namespace kc
