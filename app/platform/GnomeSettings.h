// GNOME's settings (GSettings), opened by schema. The system's are the installed schemas in the
// desktop's own backend (dconf); tests give a folder of compiled schemas and get a fresh backend
// in memory, so nothing reaches the user's settings. A schema that is not there gives no settings
// (GSettings itself would abort the process).
//
// Thread safety: immutable after construction; callable from any thread.
#pragma once

#include <QString>
#include <memory>

extern "C" {
typedef struct _GSettings GSettings;
typedef struct _GSettingsSchemaSource GSettingsSchemaSource;
typedef struct _GSettingsBackend GSettingsBackend;
}

namespace kc {

class GnomeSettings {
 public:
  struct Unref {
    void operator()(GSettings* settings) const;
  };
  using Settings = std::unique_ptr<GSettings, Unref>;

  static std::shared_ptr<GnomeSettings> system();
  // The schemas compiled in `schemaDirectory` (none when it holds no gschemas.compiled), over a
  // backend of their own in memory.
  static std::shared_ptr<GnomeSettings> inMemory(const QString& schemaDirectory);

  GnomeSettings(GSettingsSchemaSource* source, GSettingsBackend* backend);  // takes both references
  ~GnomeSettings();
  GnomeSettings(const GnomeSettings&) = delete;
  GnomeSettings& operator=(const GnomeSettings&) = delete;

  // The settings of the schema; null when it is not installed.
  Settings open(const char* schemaId) const;

  static bool hasKey(GSettings* settings, const char* key);
  static QString string(GSettings* settings, const char* key);
  // Writes to the backend now rather than on the next idle moment of a main loop nobody runs.
  static void sync();

 private:
  GSettingsSchemaSource* source_;  // null: no schemas at all
  GSettingsBackend* backend_;      // null: the desktop's default backend
};

}  // namespace kc
