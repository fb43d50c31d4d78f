#include "backup/KCHTMLWriterFactory.h"

#include <QMap>
#include <QString>
#include <functional>

#include "backup/KCAddressBookHTMLWriter.h"
#include "backup/KCBackupHTMLWriter.h"
#include "backup/KCBrowserBookmarkHTMLWriter.h"
#include "backup/KCBrowserCookieHTMLWriter.h"
#include "backup/KCBrowserHistoryHTMLWriter.h"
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

using Maker = std::function<std::unique_ptr<KCHTMLWriter>()>;

template <typename T>
Maker maker() {
  return [] { return std::make_unique<T>(); };
}

const QMap<int, QString>& classNameTable() {
  static const QMap<int, QString> table{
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
  };
  return table;
}

const QMap<QString, Maker>& classesByName() {
  static const QMap<QString, Maker> classes{
      {QStringLiteral("KCAddressBookHTMLWriter"), maker<KCAddressBookHTMLWriter>()},
      {QStringLiteral("KCBrowserBookmarkHTMLWriter"), maker<KCBrowserBookmarkHTMLWriter>()},
      {QStringLiteral("KCBrowserCookieHTMLWriter"), maker<KCBrowserCookieHTMLWriter>()},
      {QStringLiteral("KCBrowserHistoryHTMLWriter"), maker<KCBrowserHistoryHTMLWriter>()},
      {QStringLiteral("KCMailAccountHTMLWriter"), maker<KCMailAccountHTMLWriter>()},
      {QStringLiteral("KCMailSummaryHTMLWriter"), maker<KCMailSummaryHTMLWriter>()},
      {QStringLiteral("KCNetworkWiFiHTMLWriter"), maker<KCNetworkWiFiHTMLWriter>()},
      {QStringLiteral("KCNetworkPPPoEHTMLWriter"), maker<KCNetworkPPPoEHTMLWriter>()},
      {QStringLiteral("KCSystemApplicationHTMLWriter"), maker<KCSystemApplicationHTMLWriter>()},
      {QStringLiteral("KCDesktopHTMLWriter"), maker<KCDesktopHTMLWriter>()},
      {QStringLiteral("KCiTunesBackupHTMLWriter"), maker<KCiTunesBackupHTMLWriter>()},
      {QStringLiteral("KCiTunesPlaylistHTMLWriter"), maker<KCiTunesPlaylistHTMLWriter>()},
  };
  return classes;
}

}  // namespace

std::unique_ptr<KCHTMLWriter> KCHTMLWriterFactory::htmlWriterForSettingType(KCSettingType type) {
  const Maker make = classesByName().value(classNameTable().value(type));
  return make ? make() : nullptr;
}

std::unique_ptr<KCHTMLWriter> KCHTMLWriterFactory::backupHtmlWriter() {
  return std::make_unique<KCBackupHTMLWriter>();
}

std::unique_ptr<KCHTMLWriter> KCHTMLWriterFactory::restoreHtmlWriter() {
  return std::make_unique<KCRestoreHTMLWriter>();
}

}  // namespace kc
