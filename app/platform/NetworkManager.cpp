#include "NetworkManager.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>

Q_DECLARE_METATYPE(kc::NetworkManager::ConnectionSettings)

namespace kc::NetworkManager {
namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kPath = "/org/freedesktop/NetworkManager";
constexpr const char* kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* kSettingsInterface = "org.freedesktop.NetworkManager.Settings";
constexpr const char* kConnectionInterface = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr const char* kDeviceInterface = "org.freedesktop.NetworkManager.Device";
constexpr uint kDeviceTypeWifi = 2;

void registerTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<ConnectionSettings>();
    return true;
  }();
  (void)registered;
}

QDBusMessage call(const QString& path, const char* interface, const char* method,
                  const QVariantList& arguments = {}) {
  registerTypes();
  QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
  message.setArguments(arguments);
  return QDBusConnection::systemBus().call(message);
}

QVariant property(const QString& path, const char* interface, const char* name) {
  const QDBusReply<QDBusVariant> reply = call(path, "org.freedesktop.DBus.Properties", "Get",
                                              {QString::fromLatin1(interface), QString::fromLatin1(name)});
  return reply.isValid() ? reply.value().variant() : QVariant();
}

std::optional<ConnectionSettings> settingsReply(const QDBusMessage& message) {
  if (message.type() != QDBusMessage::ReplyMessage || message.arguments().isEmpty()) return std::nullopt;
  return qdbus_cast<ConnectionSettings>(message.arguments().first());
}

}  // namespace

bool answers() { return property(kPath, kService, "Version").isValid(); }

QList<Connection> connections() {
  QList<Connection> result;
  const QDBusReply<QList<QDBusObjectPath>> paths = call(kSettingsPath, kSettingsInterface, "ListConnections");
  if (!paths.isValid()) return result;
  for (const QDBusObjectPath& path : paths.value())
    if (const auto settings = settingsReply(call(path.path(), kConnectionInterface, "GetSettings")))
      result << Connection{path, *settings};
  return result;
}

QList<Connection> connectionsOfType(const QString& type) {
  QList<Connection> result;
  for (const Connection& connection : connections())
    if (connection.type() == type) result << connection;
  return result;
}

QStringList wifiInterfaceNames() {
  QStringList names;
  const QDBusReply<QList<QDBusObjectPath>> devices = call(kPath, kService, "GetDevices");
  if (!devices.isValid()) return names;
  for (const QDBusObjectPath& device : devices.value())
    if (property(device.path(), kDeviceInterface, "DeviceType").toUInt() == kDeviceTypeWifi)
      names << property(device.path(), kDeviceInterface, "Interface").toString();
  return names;
}

std::optional<QVariantMap> secrets(const Connection& connection, const QString& settingName) {
  const auto settings =
      settingsReply(call(connection.path.path(), kConnectionInterface, "GetSecrets", {settingName}));
  if (!settings || !settings->contains(settingName)) return std::nullopt;
  return settings->value(settingName);
}

bool addConnection(const ConnectionSettings& settings, std::optional<Error>& error) {
  const QDBusMessage reply =
      call(kSettingsPath, kSettingsInterface, "AddConnection", {QVariant::fromValue(settings)});
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  error = Error{reply.errorName(), 0, reply.errorMessage()};
  return false;
}

}  // namespace kc::NetworkManager
