// The model behind the desktop message window: a pending message of the service shown as a page
// made from the bundle's "DesktopMessageTemplate.html", brought to the front and closed again a
// minute later. The page is the template with "$sentence" replaced by the message's "sentence"
// (an HTML fragment from the service, shown as markup) and "$unreadMsgCount" by "未読件数:%@"
// filled with its "unreadMsgCount" (shown as text), both in one pass, so a sentence that holds
// "$unreadMsgCount" stays as written.
//
// The view follows no link itself: a clicked link opens the service's message page ("US0290")
// through the account's redirect, for this device, and the window keeps its page. The redirect
// logs in first, so it runs on the global queue; a failure is logged and shown as an alert.
//
// A new message restarts the minute; closing by the user ends it early. The timer is given, so
// that tests fire it by hand.
//
// Thread safety: main thread only; the redirect runs on the global queue and posts its alert to
// the main queue.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

#include "DesktopMessageDisplay.h"

namespace kc {

class DesktopMessageWinController : public DesktopMessageDisplay {
 public:
  static constexpr std::chrono::milliseconds kDisplayTime{60'000};
  // Runs `fire` once, on the main thread, `delay` after the call.
  using OneShotTimer = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;
  // A Qt single-shot timer on the main thread's event loop.
  static OneShotTimer mainThreadTimer();

  struct View {
    QString page;
    bool visible = false;
    // Grows by one at each message shown, so a view raises the window once per message.
    quint64 raiseCount = 0;
  };

  explicit DesktopMessageWinController(OneShotTimer closeTimer = mainThreadTimer());

  // The template filled with the message; an empty text when the template cannot be read.
  static QString messagePage(const QJsonObject& message);

  // DesktopMessageDisplay: fills the page, shows the window and starts the minute.
  void showDesktopMessage(const QJsonObject& message) override;
  // Closes the window (the end of the minute, the user, or quitting).
  void closeDesktopMessage();
  // A link in the page was clicked: the redirect to the service's message page.
  void linkClicked(const QUrl& url);

  const View& view() const { return view_; }
  // Called after every change; the view reads view() then.
  void setViewUpdate(std::function<void()> update);

 private:
  void changed();

  const OneShotTimer closeTimer_;
  View view_;
  std::function<void()> update_;
  // The timers' way back: they close only the message they were started for, and nothing once
  // the controller is gone.
  const std::shared_ptr<quint64> shownMessage_ = std::make_shared<quint64>(0);
};

}  // namespace kc
