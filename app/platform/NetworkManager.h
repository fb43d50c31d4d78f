// NetworkManager's connection profiles and devices over the system D-Bus: the calls shared by
// the Wi-Fi client, the network services and the network secrets of this system. Every call
// answers "nothing" (an empty list, nullopt, false with an error) when NetworkManager is not
// running or refuses; none waits longer than D-Bus's default reply time-out.
//
// Thread safety: every function is callable from any thread (each uses the system bus
// connection of its thread).
#pragma once

#include <QDBusObjectPath>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "Error.h"

namespace kc::NetworkManager {

// Setting name ("connection", "802-11-wireless", "pppoe"...) to its properties: D-Bus a{sa{sv}}.
using ConnectionSettings = QMap<QString, QVariantMap>;

struct Connection {
  QDBusObjectPath path;
  ConnectionSettings settings;

  QString uuid() const { return settings.value("connection").value("uuid").toString(); }
  QString type() const { return settings.value("connection").value("type").toString(); }
};

inline constexpr const char* kWirelessSetting = "802-11-wireless";
inline constexpr const char* kWirelessSecuritySetting = "802-11-wireless-security";
inline constexpr const char* kPPPoESetting = "pppoe";

// Whether NetworkManager runs and answers on the system bus.
bool answers();
// Every saved connection profile (secrets left out), in NetworkManager's order.
QList<Connection> connections();
// The profiles of one type ("802-11-wireless", "pppoe").
QList<Connection> connectionsOfType(const QString& type);
// The interface names of the Wi-Fi devices.
QStringList wifiInterfaceNames();
// The secrets of one setting of a connection, as NetworkManager gives them to this user (from
// its own files or from the user's secret agent); nullopt when it refuses or has none.
std::optional<QVariantMap> secrets(const Connection& connection, const QString& settingName);
// Saves a new connection profile; false, with NetworkManager's reason in `error`, on failure.
bool addConnection(const ConnectionSettings& settings, std::optional<Error>& error);

}  // namespace kc::NetworkManager
