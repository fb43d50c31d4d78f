/*
 * Filters one fixed table of identifiers by the account's base settings, so the result keeps the
 * table's order and loses just the items whose setting reads "disable".
 */
#include "ToolbarItemIdentifiers.h"

namespace kc {

QStringList toolbarDefaultItemIdentifiers(const BaseSettingMap& baseSettings) {
  // Each item with the base setting that takes it away; none: always there.
  static const std::pair<const char*, const char*> kItems[] = {
      {"prevToolbarItem", nullptr},
      {"nextToolbarItem", nullptr},
      {"upToolbarItem", nullptr},
      {"syncStartToolbarItem", "file_sync"},
      {"syncStatusToolbarItem", "file_sync"},
      {"downloadToolbarItem", nullptr},
      {"uploadToolbarItem", nullptr},
      {"iconTypeToolbarItem", nullptr},
      {"messageToolbarItem", "notice"},
      {"deviceInfoToolbarItem", nullptr},
      {"settingToolbarItem", "configuration"},
      {"backupStatusToolbarItem", "configuration"},
      {"terminateToolbarItem", nullptr},
      {"NSToolbarFlexibleSpaceItem", nullptr},
      {"preferenceToolbarItem", nullptr},
  };
  QStringList identifiers;
  // The null test comes first, so an item without a setting causes no lookup. The comparison is
  // exact: "file_sync" at "disable" drops two of the 15 items and leaves 13.
  for (const auto& [identifier, setting] : kItems)
    if (!setting || baseSettings.value(QString::fromLatin1(setting)) != QLatin1String("disable"))
      identifiers.append(QString::fromLatin1(identifier));
  return identifiers;
}

}  // namespace kc
