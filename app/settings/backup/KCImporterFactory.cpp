/*
 * Chooses the importer for a setting type through a table that leads from type to class name and
 * from class name to constructor. The three factory methods share that lookup and differ only in
 * what they put into the new importer's context.
 */
#include "backup/KCImporterFactory.h"

#include "backup/KCAddressBookImporter.h"
#include "backup/KCBrowserBookmarkImporter.h"
#include "backup/KCClassTable.h"
#include "backup/KCDesktopImporter.h"
#include "backup/KCNetworkWiFiImporter.h"

namespace kc {
namespace {

const KCClassTable<KCImporter>& classTable() {
  using Table = KCClassTable<KCImporter>;
  // A function-local static is initialized once even when several threads arrive together, which
  // lets any thread call the factory.
  static const Table table(
      {
          {KCSettingTypeAddressbook, QStringLiteral("KCAddressBookImporter")},
          {KCSettingTypeBrowserBookmark, QStringLiteral("KCBrowserBookmarkImporter")},
          {KCSettingTypeNetworkWiFi, QStringLiteral("KCNetworkWiFiImporter")},
          {KCSettingTypeDesktop, QStringLiteral("KCDesktopImporter")},
      },
      {
          Table::entry<KCAddressBookImporter>("KCAddressBookImporter"),
          Table::entry<KCBrowserBookmarkImporter>("KCBrowserBookmarkImporter"),
          Table::entry<KCNetworkWiFiImporter>("KCNetworkWiFiImporter"),
          Table::entry<KCDesktopImporter>("KCDesktopImporter"),
      });
  return table;
}

}  // namespace

std::unique_ptr<KCImporter> KCImporterFactory::importerForSettingType(KCSettingType type) {
  return classTable().make(type);
}

std::unique_ptr<KCImporter> KCImporterFactory::browserImporterForSettingType(KCSettingType type,
                                                                             int browserType) {
  std::unique_ptr<KCImporter> importer = importerForSettingType(type);
  // The importer is null for a type outside the table, so the context is touched only after this
  // check.
  if (importer) importer->context().setBrowserType(browserType);
  return importer;
}

std::unique_ptr<KCImporter> KCImporterFactory::importerWithContext(const KCContext& context) {
  std::unique_ptr<KCImporter> importer = importerForSettingType(context.settingType());
  // Replaces the fresh context as a whole, so the browser type comes from the given context as
  // well.
  if (importer) importer->setContext(context);
  return importer;
}

}  // namespace kc
