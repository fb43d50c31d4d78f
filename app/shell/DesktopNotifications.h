// Transient notifications through the desktop's notification service (org.freedesktop.
// Notifications on the session bus, its Notify call): the title as the summary, the message as
// the body, the application's icon, and the time-out as the expiry in milliseconds, where 0 keeps
// the notification until the user dismisses it. The service may read markup in the body, and
// messages carry file names, so the body is the message with "<", ">", "&" and quotes escaped;
// the summary is plain text by definition and goes as it is. Where the bus or the service is
// missing, or the service refuses the call, the message goes to the notification window instead,
// which shows it as plain text.
//
// Thread safety: main thread only.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include "StatusIcon.h"

namespace kc {

class DesktopPostMessageWinController;

class DesktopNotifications : public DesktopNotifier {
 public:
  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";
  static constexpr const char* kInterface = "org.freedesktop.Notifications";

  // The fallback window must outlive this object.
  DesktopNotifications(QDBusConnection bus, DesktopPostMessageWinController& fallback);

  void notify(const QString& title, const QString& message, double timeoutSeconds) override;

 private:
  QDBusConnection bus_;
  DesktopPostMessageWinController& fallback_;
  // Parent of the calls' watchers: a reply that comes after this object is gone changes nothing.
  QObject calls_;
};

}  // namespace kc
