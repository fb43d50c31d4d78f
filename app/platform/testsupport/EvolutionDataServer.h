// Whether Evolution Data Server can be reached on this process's session bus: tests of the
// address book run through testsupport/on-private-session-bus, which starts a bus of their own on
// which the registry and the address book service are started on demand.
#pragma once

#include <gio/gio.h>

#include <QString>
#include <QStringList>

#include "testsupport/MissingSystemService.h"

namespace kc::testing {

// Why Evolution Data Server cannot be reached; empty when it can.
inline QString evolutionDataServerMissing() {
  if (qEnvironmentVariableIsEmpty("KC_PRIVATE_SESSION_BUS") ||
      qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
    return "no session bus of the test's own (see on-private-session-bus)";
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return "the session bus does not answer";
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames",
      nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  QStringList names;
  if (reply) {
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    g_variant_get(reply, "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &name)) names << QString::fromUtf8(name);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
  }
  for (const char* service :
       {"org.gnome.evolution.dataserver.Sources5", "org.gnome.evolution.dataserver.AddressBook10"})
    if (!names.contains(service))
      return QString("%1 cannot be started on the session bus (evolution-data-server)").arg(service);
  return {};
}

}  // namespace kc::testing

// Ends the current test (or SetUp) as skipped, or failed under CI, when Evolution Data Server
// cannot be reached.
#define KC_REQUIRE_EVOLUTION_DATA_SERVER()                                    \
  do {                                                                        \
    const QString missing = ::kc::testing::evolutionDataServerMissing();      \
    if (!missing.isEmpty()) KC_MISSING_SYSTEM_SERVICE(missing.toStdString()); \
  } while (0)
