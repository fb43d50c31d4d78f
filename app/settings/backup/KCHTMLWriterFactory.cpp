#include "backup/KCHTMLWriterFactory.h"

#include "backup/KCAddressBookHTMLWriter.h"
#include "backup/KCBackupHTMLWriter.h"
#include "backup/KCBrowserBookmarkHTMLWriter.h"
#include "backup/KCBrowserCookieHTMLWriter.h"
#include "backup/KCBrowserHistoryHTMLWriter.h"
#include "backup/KCClassTable.h"
#include "backup/KCDesktopHTMLWriter.h"
#include "backup/KCMailAccountHTMLWriter.h"
#include "backup/KCMailSummaryHTMLWriter.h"
#include "backup/KCNetworkPPPoEHTMLWriter.h"
#include "backup/KCNetworkWiFiHTMLWriter.h"
#include "backup/KCRestoreHTMLWriter.h"
#include "backup/KCSystemApplicationHTMLWriter.h"
#include "backup/KCiTunesBackupHTMLWriter.h"
#include "backup/KCiTunesPlaylistHTMLWriter.h"

namespace kc {
namespace {

const KCClassTable<KCHTMLWriter>& classTable() {
  using Table = KCClassTable<KCHTMLWriter>;
  static const Table table(
      {
          {KCSettingTypeAddressbook, QStringLiteral("KCAddressBookHTMLWriter")},
          {KCSettingTypeBrowserBookmark, QStringLiteral("KCBrowserBookmarkHTMLWriter")},
          {KCSettingTypeBrowserCookie, QStringLiteral("KCBrowserCookieHTMLWriter")},
          {KCSettingTypeBrowserHistory, QStringLiteral("KCBrowserHistoryHTMLWriter")},
          {KCSettingTypeMailAccount, QStringLiteral("KCMailAccountHTMLWriter")},
          {KCSettingTypeMailSummary, QStringLiteral("KCMailSummaryHTMLWriter")},
          {KCSettingTypeNetworkWiFi, QStringLiteral("KCNetworkWiFiHTMLWriter")},
          {KCSettingTypeNetworkPPPoE, QStringLiteral("KCNetworkPPPoEHTMLWriter")},
          {KCSettingTypeSystemApplication, QStringLiteral("KCSystemApplicationHTMLWriter")},
          {KCSettingTypeDesktop, QStringLiteral("KCDesktopHTMLWriter")},
          {KCSettingTypeiTunesBackup, QStringLiteral("KCiTunesBackupHTMLWriter")},
          {KCSettingTypeiTunesPlaylist, QStringLiteral("KCiTunesPlaylistHTMLWriter")},
      },
      {
          Table::entry<KCAddressBookHTMLWriter>("KCAddressBookHTMLWriter"),
          Table::entry<KCBrowserBookmarkHTMLWriter>("KCBrowserBookmarkHTMLWriter"),
          Table::entry<KCBrowserCookieHTMLWriter>("KCBrowserCookieHTMLWriter"),
          Table::entry<KCBrowserHistoryHTMLWriter>("KCBrowserHistoryHTMLWriter"),
          Table::entry<KCMailAccountHTMLWriter>("KCMailAccountHTMLWriter"),
          Table::entry<KCMailSummaryHTMLWriter>("KCMailSummaryHTMLWriter"),
          Table::entry<KCNetworkWiFiHTMLWriter>("KCNetworkWiFiHTMLWriter"),
          Table::entry<KCNetworkPPPoEHTMLWriter>("KCNetworkPPPoEHTMLWriter"),
          Table::entry<KCSystemApplicationHTMLWriter>("KCSystemApplicationHTMLWriter"),
          Table::entry<KCDesktopHTMLWriter>("KCDesktopHTMLWriter"),
          Table::entry<KCiTunesBackupHTMLWriter>("KCiTunesBackupHTMLWriter"),
          Table::entry<KCiTunesPlaylistHTMLWriter>("KCiTunesPlaylistHTMLWriter"),
      });
  return table;
}

}  // namespace

std::unique_ptr<KCHTMLWriter> KCHTMLWriterFactory::htmlWriterForSettingType(KCSettingType type) {
  return classTable().make(type);
}

std::unique_ptr<KCHTMLWriter> KCHTMLWriterFactory::backupHtmlWriter() {
  return std::make_unique<KCBackupHTMLWriter>();
}

std::unique_ptr<KCHTMLWriter> KCHTMLWriterFactory::restoreHtmlWriter() {
  return std::make_unique<KCRestoreHTMLWriter>();
}

}  // namespace kc
