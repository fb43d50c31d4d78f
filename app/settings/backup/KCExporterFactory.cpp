#include "backup/KCExporterFactory.h"

#include <QMap>
#include <QString>
#include <functional>

#include "backup/KCAddressBookExporter.h"
#include "backup/KCBrowserBookmarkExporter.h"
#include "backup/KCBrowserCookieExporter.h"
#include "backup/KCBrowserHistoryExporter.h"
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

using Maker = std::function<std::unique_ptr<KCExporter>()>;

template <typename T>
Maker maker() {
  return [] { return std::make_unique<T>(); };
}

const QMap<int, QString>& classNameTable() {
  static const QMap<int, QString> table{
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
  };
  return table;
}

const QMap<QString, Maker>& classesByName() {
  static const QMap<QString, Maker> classes{
      {QStringLiteral("KCAddressBookExporter"), maker<KCAddressBookExporter>()},
      {QStringLiteral("KCBrowserBookmarkExporter"), maker<KCBrowserBookmarkExporter>()},
      {QStringLiteral("KCBrowserCookieExporter"), maker<KCBrowserCookieExporter>()},
      {QStringLiteral("KCBrowserHistoryExporter"), maker<KCBrowserHistoryExporter>()},
      {QStringLiteral("KCMailAccountExporter"), maker<KCMailAccountExporter>()},
      {QStringLiteral("KCMailSummaryExporter"), maker<KCMailSummaryExporter>()},
      {QStringLiteral("KCNetworkWiFiExporter"), maker<KCNetworkWiFiExporter>()},
      {QStringLiteral("KCNetworkPPPoEExporter"), maker<KCNetworkPPPoEExporter>()},
      {QStringLiteral("KCSystemApplicationExporter"), maker<KCSystemApplicationExporter>()},
      {QStringLiteral("KCDesktopExporter"), maker<KCDesktopExporter>()},
      {QStringLiteral("KCiTunesBackupExporter"), maker<KCiTunesBackupExporter>()},
      {QStringLiteral("KCiTunesPlaylistExporter"), maker<KCiTunesPlaylistExporter>()},
  };
  return classes;
}

}  // namespace

std::unique_ptr<KCExporter> KCExporterFactory::exporterForSettingType(KCSettingType type) {
  const Maker make = classesByName().value(classNameTable().value(type));
  return make ? make() : nullptr;
}

std::unique_ptr<KCExporter> KCExporterFactory::browserExporterForSettingType(KCSettingType type,
                                                                             int browserTypes) {
  std::unique_ptr<KCExporter> exporter = exporterForSettingType(type);
  if (exporter) exporter->context().setBrowserType(browserTypes);
  return exporter;
}

std::unique_ptr<KCExporter> KCExporterFactory::mailerExporterForSettingType(KCSettingType type,
                                                                            int mailerTypes) {
  std::unique_ptr<KCExporter> exporter = exporterForSettingType(type);
  if (exporter) exporter->context().setMailerType(mailerTypes);
  return exporter;
}

}  // namespace kc
