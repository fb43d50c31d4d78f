// The account's base settings: setting id -> status text ("disable", "enable", "default_on",
// "default_off", "default_num60" ... "default_num180", "limit_on", "limit_off", or another text
// the server chooses). A status "disable" switches a feature off; some statuses also give a
// preference its first value. Stateless; thread-safe.
#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>

namespace kc {

class UserDefaults;

using BaseSettingMap = QMap<QString, QString>;

namespace BaseSettings {

// The settings of the reply's "baseSettings" list of {"settingId", "status"} objects, a later
// duplicate id replacing an earlier one and objects without either key skipped. The sync folder
// ids "animation", "desktop", "music", "document", "photo" and "folder" are added with
// "disable" when the list lacks them.
BaseSettingMap fromReply(const QJsonValue& list);

// Gives each preference the settings seed a first value, only where the user defaults hold none
// yet: the sync and backup switches (booleans), "syncInterval" (an integer) and the two band
// limits. Statuses a preference does not list seed nothing. Does not write the defaults to disk.
void seedPreferences(const BaseSettingMap& settings, UserDefaults& defaults);

}  // namespace BaseSettings
}  // namespace kc
