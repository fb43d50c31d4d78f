/*
 * Sends each notification as an asynchronous D-Bus call and turns to the window on two paths: at
 * once when the bus is not connected, or later when the reply is an error. notify() returns before
 * the outcome of a call is known.
 */
#include "DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>
#include <cmath>

#include "AppLog.h"
#include "Bundle.h"
#include "DesktopPostMessageWinController.h"

namespace kc {

DesktopNotifications::DesktopNotifications(QDBusConnection bus, DesktopPostMessageWinController& fallback)
    : bus_(std::move(bus)), fallback_(fallback) {}

void DesktopNotifications::notify(const QString& title, const QString& message, double timeoutSeconds) {
  if (!bus_.isConnected()) {
    fallback_.showMessage(title, message, timeoutSeconds);
    return;
  }
  const Bundle& bundle = Bundle::mainBundle();
  // 10.0 seconds become 10000, and 0 or less becomes 0. The cap keeps a very long time-out within
  // the 32-bit argument.
  const qint32 expireMilliseconds =
      timeoutSeconds > 0 ? qint32(std::min(std::llround(timeoutSeconds * 1000), qint64(INT32_MAX))) : 0;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  // Order and integer types must match the Notify signature, susssasa{sv}i: replaces_id is
  // unsigned, the expiry signed.
  call << bundle.localizedString("appTitleTooltipMessage")         // app_name
       << quint32(0)                                               // replaces_id
       << bundle.pathForResource("icon_100_2_32", "svg", "icons")  // app_icon
       << title << message.toHtmlEscaped()                         // summary, body
       << QStringList() << QVariantMap()                           // actions, hints
       << expireMilliseconds;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), &calls_);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &calls_,
                   [this, title, message, timeoutSeconds](QDBusPendingCallWatcher* finished) {
                     // The watcher is still emitting its signal here, so it is deleted later, from
                     // the event loop.
                     finished->deleteLater();
                     if (!finished->isError()) return;
                     KC_LOG("", "Failed:Notify[%s]", qUtf8Printable(finished->error().name()));
                     fallback_.showMessage(title, message, timeoutSeconds);
                   });
}

}  // namespace kc
