#include "GnomeSettings.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <QFile>

namespace kc {

void GnomeSettings::Unref::operator()(GSettings* settings) const { g_object_unref(settings); }

std::shared_ptr<GnomeSettings> GnomeSettings::system() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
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

}  // namespace kc
