// A desktop notification service of the test's own: answers org.freedesktop.Notifications.Notify
// on the path the desktops use, keeps each call's arguments, and answers with a new id, or with
// an error when told to refuse.
//
// Thread safety: the thread of the connection it is registered on.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QVariantList>

namespace kc::testing {

class TestNotificationService : public QDBusVirtualObject {
 public:
  // Each Notify call's eight arguments, in order.
  QList<QVariantList> calls;
  bool refuse = false;

  // Takes the service name and the path on the connection; false when either is taken.
  bool registerOn(QDBusConnection& bus) {
    return bus.registerService("org.freedesktop.Notifications") &&
           bus.registerVirtualObject("/org/freedesktop/Notifications", this);
  }

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != "org.freedesktop.Notifications" || message.member() != "Notify") return false;
    calls << message.arguments();
    connection.send(refuse ? message.createErrorReply("org.freedesktop.DBus.Error.Failed", "refused")
                           : message.createReply(QVariant::fromValue(quint32(calls.size()))));
    return true;
  }
};

}  // namespace kc::testing
