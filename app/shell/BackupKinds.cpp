/*
 * Decides which kinds of settings are listed, can be backed up and count as chosen. A fixed table
 * links each user-defaults key to its base setting, and the functions combine it with the
 * account's settings, the stored choices and the services found on the computer. Apart from that
 * table nothing is remembered between calls, so callers pass in or ask for current values each
 * time.
 */
#include "BackupKinds.h"

#include "Bundle.h"
#include "UserDefaults.h"
#include "adapters/KCApplication.h"
#include "adapters/SettingServices.h"
#include "core/KCSettingType.h"

namespace kc::BackupKinds {
namespace {

// Only the exact status "disable" counts, so a kind with "default_off" is still allowed and merely
// starts switched off.
bool disabled(const BaseSettingMap& settings, const QString& settingId) {
  return settings.value(settingId) == QLatin1String("disable");
}

}  // namespace

const QList<Kind>& table() {
  static const QList<Kind> kinds{
      {QStringLiteral("backupBasic"), QStringLiteral("basic_settings")},
      {QStringLiteral("backupBrowser"), QStringLiteral("browser")},
      {QStringLiteral("backupMail"), QStringLiteral("e_mail")},
      {QStringLiteral("backupNetwork"), QStringLiteral("network")},
      {QStringLiteral("backupAddressbook"), QStringLiteral("contact_book")},
      {QStringLiteral("backupApplication"), QStringLiteral("application_list")},
      {QStringLiteral("backupiTunes"), QStringLiteral("i_tunes")},
  };
  return kinds;
}

QString settingIdOf(const QString& key) {
  for (const Kind& kind : table())
    if (kind.key == key) return kind.settingId;
  return {};
}

QList<Properties::Item> shownItems(const QList<Properties::Item>& items, const BaseSettingMap& settings) {
  QList<Properties::Item> shown;
  for (const Properties::Item& item : items) {
    const QString settingId = settingIdOf(item.key);
    // An empty id means the row is not a kind, so no base setting can hide it.
    if (settingId.isEmpty() || !disabled(settings, settingId)) shown.append(item);
  }
  return shown;
}

QString unavailableReason(const QString& key) {
  // Both sources must be missing: with no contacts service but Thunderbird installed, the kind
  // remains available.
  if (key == QLatin1String("backupAddressbook") && !settingTypeHasService(KCSettingTypeAddressbook) &&
      !KCApplication::thunderbirdInstalled())
    return localized("backupNoAddressBookMessage");
  // Either network service is enough; with Wi-Fi absent and PPPoE present no reason is returned.
  if (key == QLatin1String("backupNetwork") && !settingTypeHasService(KCSettingTypeNetworkWiFi) &&
      !settingTypeHasService(KCSettingTypeNetworkPPPoE))
    return localized("backupNoNetworkServiceMessage");
  return {};
}

bool anyKindChosen(const BaseSettingMap& settings, const UserDefaults& defaults,
                   const QStringList& unavailable) {
  for (const Kind& kind : table())
    if (!disabled(settings, kind.settingId) && defaults.boolForKey(kind.key) &&
        !unavailable.contains(kind.key))
      return true;
  return false;
}

// With "browser" at "default_on", "backupBrowser" becomes YES whatever the user had chosen. A
// "disable" status leaves the stored choice untouched, and anyKindChosen() passes over it.
void revertToDefaults(const BaseSettingMap& settings, UserDefaults& defaults) {
  for (const Kind& kind : table()) {
    const QString status = settings.value(kind.settingId);
    if (status == QLatin1String("default_on"))
      defaults.setBool(true, kind.key);
    else if (status == QLatin1String("default_off"))
      defaults.setBool(false, kind.key);
  }
}

}  // namespace kc::BackupKinds
