/*
 * Turns the server's list of settings into a map, then uses that map to give unset preferences a
 * first value. A constant table ties a preference key to a setting id and to the statuses that
 * yield a value. Seeding walks this table and not the map, so settings without a row have no
 * effect on it. Nothing is kept between calls.
 */
#include "BaseSettings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <initializer_list>
#include <utility>

#include "ServerReply.h"
#include "UserDefaults.h"

namespace kc::BaseSettings {
namespace {

using Values = std::initializer_list<std::pair<const char*, QVariant>>;

struct SeededPreference {
  const char* key;
  const char* settingId;
  // Copying an initializer_list shares its array, so a row relies on the named lists below, which
  // last as long as the program.
  Values values;  // status -> first value
};

const Values kOnOff = {{"default_on", true}, {"default_off", false}};
const Values kLimit = {{"limit_off", false}, {"limit_on", true}};
// The explicit qint64 makes the stored value an integer. Here "disable" is a listed status and
// seeds 0, while for the switches it is not listed and seeds nothing.
const Values kInterval = {{"disable", qint64(0)},
                          {"default_num60", qint64(60)},
                          {"default_num90", qint64(90)},
                          {"default_num120", qint64(120)},
                          {"default_num180", qint64(180)}};

// In the order the preferences are seeded.
const SeededPreference kSeeded[] = {
    {"syncStartAtLaunch", "sync_startup", kOnOff},
    {"syncInterval", "time_setting", kInterval},
    {"syncMovies", "animation", kOnOff},
    {"syncDesktop", "desktop", kOnOff},
    {"syncMusic", "music", kOnOff},
    {"syncDocuments", "document", kOnOff},
    {"syncPhotos", "photo", kOnOff},
    {"downloadBandLimit", "band_limitation", kLimit},
    {"uploadBandLimit", "band_limitation", kLimit},
    {"backupBasic", "basic_settings", kOnOff},
    {"backupBrowser", "browser", kOnOff},
    {"backupMail", "e_mail", kOnOff},
    {"backupNetwork", "network", kOnOff},
    {"backupAddressbook", "contact_book", kOnOff},
    {"backupApplication", "application_list", kOnOff},
    {"backupiTunes", "i_tunes", kOnOff},
};

const char* const kSyncFolderIds[] = {"animation", "desktop", "music", "document", "photo", "folder"};

}  // namespace

BaseSettingMap fromReply(const QJsonValue& list) {
  BaseSettingMap settings;
  for (const QJsonValue& item : list.toArray()) {
    const QJsonObject setting = item.toObject();
    const QString id = ServerReply::textOf(setting.value(QStringLiteral("settingId")));
    const QString status = ServerReply::textOf(setting.value(QStringLiteral("status")));
    // A null text marks a missing key; an empty but non-null text is kept.
    if (!id.isNull() && !status.isNull()) settings.insert(id, status);
  }
  // Runs after the list is read, so a status the server sent wins over the filled-in one.
  for (const char* id : kSyncFolderIds)
    if (!settings.contains(QLatin1String(id))) settings.insert(QLatin1String(id), QStringLiteral("disable"));
  return settings;
}

void seedPreferences(const BaseSettingMap& settings, UserDefaults& defaults) {
  for (const SeededPreference& preference : kSeeded) {
    const QString key = QLatin1String(preference.key);
    // A stored false or 0 is valid too and counts as set, so it is never seeded over.
    if (defaults.objectForKey(key).isValid()) continue;
    // An id the map lacks gives a null string, which matches no listed status.
    const QString status = settings.value(QLatin1String(preference.settingId));
    for (const auto& [statusText, value] : preference.values)
      if (status == QLatin1String(statusText)) defaults.setObject(value, key);
  }
}

}  // namespace kc::BaseSettings
