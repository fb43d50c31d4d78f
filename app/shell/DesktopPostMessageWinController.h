// The small notification window that shows a transient message where the desktop has no
// notification service: the title, the message text, shown at the front and closed again after
// its time-out. A time-out of 0 keeps it open until the user closes it. A later message replaces
// the one shown, and only the latest message's timer closes the window, so a message is never cut
// short by the timer of one before it. The widget view only reads it; tests drive it without a
// display.
//
// Thread safety: main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace kc {

class DesktopPostMessageWinController {
 public:
  struct View {
    QString title;
    QString infoText;
    bool visible = false;
    // Grows by one with each message, so a view raises the window once per message.
    quint64 raiseCount = 0;
  };
  // Calls `close` once the given seconds have passed (a one-shot timer on the main thread).
  using CloseTimer = std::function<void(double seconds, std::function<void()> close)>;

  // Without a close timer, a Qt one-shot timer that ends with the controller.
  explicit DesktopPostMessageWinController(CloseTimer closeTimer = {});

  // Shows the message at the front; its timer then calls closeDesktopPostMessage.
  void showMessage(const QString& title, const QString& message, double timeoutSeconds);
  // The timer's end: closes the window only when the message shown has a time-out above 0.
  void closeDesktopPostMessage();
  // The user closed the window.
  void closeWindow();

  const View& view() const { return view_; }
  double dispTimeout() const { return dispTimeout_; }
  // Called after every change; the view reads view() then.
  void setViewUpdate(std::function<void()> update) { viewUpdate_ = std::move(update); }

 private:
  void changed();

  const CloseTimer closeTimer_;
  View view_;
  double dispTimeout_ = 0;
  // Which message the pending timers belong to; only the latest one's closes.
  quint64 shownMessage_ = 0;
  std::function<void()> viewUpdate_;
  // The Qt timers' context: they end with the controller.
  QObject timerContext_;
};

}  // namespace kc
