/*
 * Wraps GSettings so that a schema is looked up before it is opened, and so that writes can be
 * confirmed. A GnomeSettings owns one schema source and, optionally, one backend; each open()
 * makes a new GSettings over them. A writer asks lastingStoreMissing() first, then passes its
 * values to Change::set(), which remembers what was accepted, and finally calls commit(), which
 * flushes and compares the stored values with the remembered ones.
 */
#include "GnomeSettings.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <QFile>

namespace kc {

void GnomeSettings::Unref::operator()(GSettings* settings) const { g_object_unref(settings); }

std::shared_ptr<GnomeSettings> GnomeSettings::system() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // The default source belongs to GLib, so a reference is added for the destructor to drop. The
  // null backend selects the desktop's default one.
  return std::make_shared<GnomeSettings>(source ? g_settings_schema_source_ref(source) : nullptr, nullptr);
}

std::shared_ptr<GnomeSettings> GnomeSettings::inMemory(const QString& schemaDirectory) {
  GSettingsSchemaSource* source = g_settings_schema_source_new_from_directory(
      QFile::encodeName(schemaDirectory).constData(), nullptr, TRUE, nullptr);
  return std::make_shared<GnomeSettings>(source, g_memory_settings_backend_new());
}

GnomeSettings::GnomeSettings(GSettingsSchemaSource* source, GSettingsBackend* backend)
    : source_(source), backend_(backend) {}

GnomeSettings::~GnomeSettings() {
  if (source_) g_settings_schema_source_unref(source_);
  if (backend_) g_object_unref(backend_);
}

GnomeSettings::Settings GnomeSettings::open(const char* schemaId) const {
  GSettingsSchema* schema = source_ ? g_settings_schema_source_lookup(source_, schemaId, TRUE) : nullptr;
  if (!schema) return nullptr;
  // The new GSettings holds its own references to schema and backend, so the looked-up schema is
  // released right after.
  Settings settings(g_settings_new_full(schema, backend_, nullptr));
  g_settings_schema_unref(schema);
  return settings;
}

bool GnomeSettings::hasKey(GSettings* settings, const char* key) {
  GSettingsSchema* schema = nullptr;
  g_object_get(settings, "settings-schema", &schema, nullptr);
  const bool has = schema && g_settings_schema_has_key(schema, key);
  if (schema) g_settings_schema_unref(schema);
  return has;
}

QString GnomeSettings::string(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  const QString text = QString::fromUtf8(value);
  g_free(value);
  return text;
}

void GnomeSettings::sync() { g_settings_sync(); }

std::optional<QString> GnomeSettings::lastingStoreMissing() const {
  if (backend_) return std::nullopt;
  GSettingsBackend* desktopStore = g_settings_backend_get_default();
  // The backend is recognized by its GObject type name, since dconf's type comes from a loadable
  // module and has no header to test against here.
  const QByteArray kind = G_OBJECT_TYPE_NAME(desktopStore);
  g_object_unref(desktopStore);
  if (kind == "GMemorySettingsBackend")
    return QStringLiteral("the desktop's settings are only kept in memory here (GLib's memory backend)");
  if (kind == "GNullSettingsBackend") return QStringLiteral("the desktop's settings have no store here");
  // Other kinds of backend count as lasting; only dconf also needs the session bus.
  if (kind != "DConfSettingsBackend") return std::nullopt;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus) {
    g_object_unref(bus);
    return std::nullopt;
  }
  const QString reason =
      QStringLiteral("no session bus to store the desktop's settings on (dconf): %1").arg(error->message);
  g_error_free(error);
  return reason;
}

GnomeSettings::Change::~Change() {
  for (const Written& written : written_) {
    g_object_unref(written.settings);
    g_variant_unref(written.value);
  }
}

bool GnomeSettings::Change::set(GSettings* settings, const char* key, GVariant* value) {
  // Takes a reference of our own before GSettings sees the value. Without it, a floating value
  // would be consumed by the write and could not be compared in commit().
  g_variant_ref_sink(value);
  if (!g_settings_set_value(settings, key, value)) {
    g_variant_unref(value);
    return false;
  }
  // The settings are referenced too, so the caller's handle may go before commit(). Set each key
  // once per Change: with 5 and then 9 written to one key, commit() would read 9 and report the 5
  // as not kept.
  written_.append({G_SETTINGS(g_object_ref(settings)), key, value});
  return true;
}

std::optional<QString> GnomeSettings::Change::commit() {
  // Flushes first, since a read before that could return the pending write instead of what the
  // store holds.
  sync();
  for (const Written& written : written_) {
    GVariant* stored = g_settings_get_value(written.settings, written.key.constData());
    const bool kept = g_variant_equal(stored, written.value);
    g_variant_unref(stored);
    if (!kept)
      return QStringLiteral("the desktop did not keep %1 (the store did not take the write)")
          .arg(QString::fromUtf8(written.key));
  }
  return std::nullopt;
}

}  // namespace kc
