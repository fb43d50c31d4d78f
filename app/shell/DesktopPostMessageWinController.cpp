/*
 * Holds the notification window's state and decides which timer may close it. Each message takes a
 * new number and starts a timer, which closes the window only if that number is still the latest
 * and the current time-out is above 0.
 */
#include "DesktopPostMessageWinController.h"

#include <QTimer>
#include <cmath>

namespace kc {

DesktopPostMessageWinController::DesktopPostMessageWinController(CloseTimer closeTimer)
    : closeTimer_(closeTimer ? std::move(closeTimer) : [this](double seconds, std::function<void()> close) {
        // 2.5 seconds become 2500 ms, and a negative value counts as 0. timerContext_ is built
        // after this function is stored, but is used only once a message is shown.
        QTimer::singleShot(std::chrono::milliseconds(std::llround(std::max(seconds, 0.0) * 1000)),
                           &timerContext_, std::move(close));
      }) {}

void DesktopPostMessageWinController::showMessage(const QString& title, const QString& message,
                                                  double timeoutSeconds) {
  view_.title = title;
  view_.infoText = message;
  view_.visible = true;
  ++view_.raiseCount;
  dispTimeout_ = timeoutSeconds;
  const quint64 shown = ++shownMessage_;
  changed();
  closeTimer_(timeoutSeconds, [this, shown] {
    if (shown == shownMessage_) closeDesktopPostMessage();
  });
}

void DesktopPostMessageWinController::closeDesktopPostMessage() {
  if (dispTimeout_ > 0.0) closeWindow();
}

void DesktopPostMessageWinController::closeWindow() {
  // A window already closed reports no second change.
  if (!view_.visible) return;
  view_.visible = false;
  changed();
}

void DesktopPostMessageWinController::changed() {
  if (viewUpdate_) viewUpdate_();
}

}  // namespace kc
