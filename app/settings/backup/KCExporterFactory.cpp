/*
 * Turns a setting type into a new exporter through one shared table. exporterForSettingType() does
 * the lookup, and the browser and mailer variants call it and then set one more value in the new
 * exporter's context. The caller owns what is returned and still has to give it a delegate or a
 * shared run if it needs them.
 */
#include "backup/KCExporterFactory.h"

#include "backup/KCAddressBookExporter.h"
#include "backup/KCBrowserBookmarkExporter.h"
#include "backup/KCBrowserCookieExporter.h"
#include "backup/KCBrowserHistoryExporter.h"
#include "backup/KCClassTable.h"
#include "backup/KCDesktopExporter.h"
#include "backup/KCMailAccountExporter.h"
#include "backup/KCMailSummaryExporter.h"
#include "backup/KCNetworkPPPoEExporter.h"
#include "backup/KCNetworkWiFiExporter.h"
#include "backup/KCSystemApplicationExporter.h"
#include "backup/KCiTunesBackupExporter.h"
#include "backup/KCiTunesPlaylistExporter.h"

namespace kc {
namespace {

// The table is a function-local static, so it is built on the first call, and the language
// guarantees that concurrent first calls build it once.
const KCClassTable<KCExporter>& classTable() {
  using Table = KCClassTable<KCExporter>;
  // Two lists are joined by the class name: the first leads from type to name, the second from
  // name to class. KCSettingTypeDesktop, for example, leads to "KCDesktopExporter", and the entry
  // of that name makes a KCDesktopExporter. A new exporter therefore needs a line in both lists
  // with the same spelling, since the compiler does not compare the strings.
  static const Table table(
      {
          {KCSettingTypeAddressbook, QStringLiteral("KCAddressBookExporter")},
          {KCSettingTypeBrowserBookmark, QStringLiteral("KCBrowserBookmarkExporter")},
          {KCSettingTypeBrowserCookie, QStringLiteral("KCBrowserCookieExporter")},
          {KCSettingTypeBrowserHistory, QStringLiteral("KCBrowserHistoryExporter")},
          {KCSettingTypeMailAccount, QStringLiteral("KCMailAccountExporter")},
          {KCSettingTypeMailSummary, QStringLiteral("KCMailSummaryExporter")},
          {KCSettingTypeNetworkWiFi, QStringLiteral("KCNetworkWiFiExporter")},
          {KCSettingTypeNetworkPPPoE, QStringLiteral("KCNetworkPPPoEExporter")},
          {KCSettingTypeSystemApplication, QStringLiteral("KCSystemApplicationExporter")},
          {KCSettingTypeDesktop, QStringLiteral("KCDesktopExporter")},
          {KCSettingTypeiTunesBackup, QStringLiteral("KCiTunesBackupExporter")},
          {KCSettingTypeiTunesPlaylist, QStringLiteral("KCiTunesPlaylistExporter")},
      },
      {
          Table::entry<KCAddressBookExporter>("KCAddressBookExporter"),
          Table::entry<KCBrowserBookmarkExporter>("KCBrowserBookmarkExporter"),
          Table::entry<KCBrowserCookieExporter>("KCBrowserCookieExporter"),
          Table::entry<KCBrowserHistoryExporter>("KCBrowserHistoryExporter"),
          Table::entry<KCMailAccountExporter>("KCMailAccountExporter"),
          Table::entry<KCMailSummaryExporter>("KCMailSummaryExporter"),
          Table::entry<KCNetworkWiFiExporter>("KCNetworkWiFiExporter"),
          Table::entry<KCNetworkPPPoEExporter>("KCNetworkPPPoEExporter"),
          Table::entry<KCSystemApplicationExporter>("KCSystemApplicationExporter"),
          Table::entry<KCDesktopExporter>("KCDesktopExporter"),
          Table::entry<KCiTunesBackupExporter>("KCiTunesBackupExporter"),
          Table::entry<KCiTunesPlaylistExporter>("KCiTunesPlaylistExporter"),
      });
  return table;
}

}  // namespace

// Each call makes a separate object, so exporters of the same type share no context.
std::unique_ptr<KCExporter> KCExporterFactory::exporterForSettingType(KCSettingType type) {
  return classTable().make(type);
}

std::unique_ptr<KCExporter> KCExporterFactory::browserExporterForSettingType(KCSettingType type,
                                                                             int browserTypes) {
  std::unique_ptr<KCExporter> exporter = exporterForSettingType(type);
  // A type without an exporter gives null, which is passed on untouched, so callers must check the
  // result. The type is not tested for being a browser type: any exporter gets the value in its
  // context.
  if (exporter) exporter->context().setBrowserType(browserTypes);
  return exporter;
}

std::unique_ptr<KCExporter> KCExporterFactory::mailerExporterForSettingType(KCSettingType type,
                                                                            int mailerTypes) {
  std::unique_ptr<KCExporter> exporter = exporterForSettingType(type);
  // This has to happen before the export starts, because the context is what the run's later steps
  // read.
  if (exporter) exporter->context().setMailerType(mailerTypes);
  return exporter;
}

}  // namespace kc
