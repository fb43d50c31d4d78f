// GNOME's settings (GSettings), opened by schema. The system's are the installed schemas in the
// desktop's own backend (dconf); tests give a folder of compiled schemas and get a fresh backend
// in memory, so nothing reaches the user's settings. A schema that is not there gives no settings
// (GSettings itself would abort the process).
//
// GSettings takes a write at once and stores it later, or never: dconf without a session bus
// loses it once the write is flushed, and GLib's memory backend when the process ends. A Change
// is therefore only done when it is stored for good: lastingStoreMissing() says beforehand why it
// could not be, and Change::commit() flushes the writes and reads every value back.
//
// Thread safety: immutable after construction; callable from any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

extern "C" {
typedef struct _GSettings GSettings;
typedef struct _GSettingsSchemaSource GSettingsSchemaSource;
typedef struct _GSettingsBackend GSettingsBackend;
typedef struct _GVariant GVariant;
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

  // Why what is written here would not outlast this process; nullopt when it would. The desktop's
  // own backend (system()) would not keep it when GLib holds it in memory (no dconf, or
  // GSETTINGS_BACKEND=memory), has no backend at all, or is dconf with no session bus to reach
  // dconf's service on. A backend the caller chose (inMemory()) is the caller's store and is taken
  // as it is.
  std::optional<QString> lastingStoreMissing() const;

  // Values written to settings of this store, kept so that commit() can see they were stored.
  class Change {
   public:
    // Sets the key (taking a floating value); false when the schema refuses it (type or range).
    bool set(GSettings* settings, const char* key, GVariant* value);
    // Flushes the writes; nullopt when each value set() took reads back from the store, else the
    // reason naming the first that does not.
    std::optional<QString> commit();

    Change() = default;
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

   private:
    struct Written {
      GSettings* settings;  // referenced
      QByteArray key;
      GVariant* value;  // referenced
    };
    QList<Written> written_;
  };

 private:
  GSettingsSchemaSource* source_;  // null: no schemas at all
  GSettingsBackend* backend_;      // null: the desktop's default backend
};

}  // namespace kc
