#include "adapters/KCWiFi.h"

#include <QMap>

#include "AppLog.h"
#include "Authorization.h"
#include "adapters/KCException.h"

namespace kc {
namespace {

// Mode, text, the platform's security value.
struct SecurityMode {
  int mode;
  const char* text;
  int security;
};

// Mode 0 and 7 are never recognised from a text; 7 never comes from a platform value.
constexpr SecurityMode kModes[] = {
    {0, "Open", -1},
    {1, "WEP", kCWSecurityWEP},
    {2, "WPA Personal", kCWSecurityWPAPersonal},
    {3, "WPA2 Personal", kCWSecurityWPA2Personal},
    {4, "802.1X WEP", kCWSecurityDynamicWEP},
    {5, "WPA Enterprise", kCWSecurityWPAEnterprise},
    {6, "WPA2 Enterprise", kCWSecurityWPA2Enterprise},
    {7, "WiFi Protected Setup", -1},
};

constexpr const char* kRightSystemPreferences = "system.preferences";
constexpr int kRightFlags =
    kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights | kAuthorizationFlagPreAuthorize;

const char* yesNo(bool value) { return value ? "YES" : "NO"; }

}  // namespace

int KCWiFi::CWSec2CWSecMode(int security) {
  for (const SecurityMode& mode : kModes)
    if (mode.security == security) return mode.mode;
  return 0;
}

int KCWiFi::CWSecMode2CWSec(int mode) {
  for (const SecurityMode& entry : kModes)
    if (entry.mode == mode && entry.security >= 0) return entry.security;
  return kCWSecurityNone;
}

const QList<int>& KCWiFi::whiteList() {
  static const QList<int> modes{1, 2, 3, 7};
  return modes;
}

QString KCWiFi::stringForSecurityMode(int mode) {
  for (const SecurityMode& entry : kModes)
    if (entry.mode == mode) return QString::fromLatin1(entry.text);
  return {};
}

int KCWiFi::securityModeForString(const QString& text) {
  for (const SecurityMode& entry : kModes)
    if (entry.security >= 0 && text == QLatin1String(entry.text)) return entry.mode;
  return 0;
}

QString KCWiFi::stringForPHYMode(int mode) {
  static const QMap<int, QString> standards{{0, "802.11a"}, {1, "802.11b"}, {2, "802.11g"}, {3, "802.11n"}};
  return standards.value(mode);
}

QVariantList KCWiFi::wifiObject() {
  if (!services_.wifi) throw KCException("NSInternalInconsistencyException", "No Wi-Fi service");
  QVariantList items;
  for (const QString& name : services_.wifi->interfaceNames()) {
    const std::optional<QList<WiFiNetworkProfile>> profiles = services_.wifi->networkProfiles(name);
    if (!profiles)
      throw KCException("NSInternalInconsistencyException", "Wi-Fi interface unavailable: " + name);
    for (const WiFiNetworkProfile& profile : *profiles) {
      if (profile.ssid.isEmpty())
        throw KCException("NSInvalidArgumentException", "Wi-Fi network without an SSID");
      const int mode = CWSec2CWSecMode(profile.security);
      if (!whiteList().contains(mode)) {
        KC_LOG(nullptr, "Not in white list");
        continue;
      }
      items << QVariantMap{{"name", name},
                           {"ssid", profile.ssid},
                           {"security", stringForSecurityMode(mode)},
                           {"password", passwordFromSsid(profile.ssid)}};
    }
  }
  return items;
}

QString KCWiFi::passwordFromSsid(const QString& ssid) {
  if (services_.automaticBackup) return QStringLiteral("");
  const bool accountIsSsid = services_.osVersion.isAtLeast(10, 9);
  const QString service = accountIsSsid ? QStringLiteral("AirPort") : "com.apple.network.wlan.ssid." + ssid;
  const QString account = accountIsSsid ? ssid : QStringLiteral("AirPort");
  QString failure;
  const std::optional<QByteArray> password =
      services_.keychain->findGenericPassword(service, account, failure);
  if (!password) {
    KC_LOG(nullptr, "SecKeychainFindGenericPassword: %s", qUtf8Printable(failure));
    return QStringLiteral("");
  }
  return QString::fromUtf8(*password);
}

bool KCWiFi::loadWifiObject(const QVariant& payload) {
  if (payload.typeId() != QMetaType::QVariantList) return false;
  bool allAdded = true;
  for (const QVariant& item : payload.toList()) allAdded = setWifiWithDictionary(item) && allAdded;
  return allAdded;
}

bool KCWiFi::setWifiWithDictionary(const QVariant& item) {
  if (item.typeId() != QMetaType::QVariantMap) {
    KC_LOG("", "%s", "Wi-Fi item is not a dictionary");
    return false;
  }
  const QVariantMap dictionary = item.toMap();
  const int mode = securityModeForString(dictionary.value("security").toString());
  if (!whiteList().contains(mode)) {
    KC_LOG(nullptr, "Not in whitelist");
    return true;
  }
  const QStringList interfaces = services_.wifi ? services_.wifi->supportedInterfaces() : QStringList();
  if (interfaces.isEmpty()) {
    KC_LOG(nullptr, "Supported interfaces not found");
    return false;
  }
  if (!services_.wifi->hasInterface(interfaces.first())) {
    KC_LOG("", "Airport card no present");
    return false;
  }
  const WiFiNetworkProfile profile{dictionary.value("ssid").toString(), CWSecMode2CWSec(mode),
                                   dictionary.value("password").toString()};
  return addProfile(interfaces.first(), profile);
}

bool KCWiFi::addProfile(const QString& interfaceName, const WiFiNetworkProfile& profile) {
  const bool currentOS = services_.osVersion.isAtLeast(10, 9);
  const std::optional<QList<WiFiNetworkProfile>> known = services_.wifi->networkProfiles(interfaceName);
  if (!known) {
    KC_LOG("", "Airport card no present");
    return false;
  }
  for (const WiFiNetworkProfile& network : *known) {
    if (network.sameNetwork(profile)) {
      if (currentOS)
        KC_LOG(nullptr, "Config not changed");
      else
        KC_LOG("", "Config not changed");
      return false;
    }
  }

  std::optional<Error> error;
  const std::shared_ptr<Authorization> authorization = Authorization::authorization();
  const bool authorized = authorization->obtainWithRight(kRightSystemPreferences, kRightFlags, error);
  if (currentOS) KC_LOG(nullptr, "obtainWithRight()=%s", yesNo(authorized));
  if (!authorized) {
    if (currentOS)
      KC_LOG(nullptr, "Auth failed: %s", qUtf8Printable(error ? error->description : QString()));
    else
      KC_LOG("", "Auth failed");
    return false;
  }

  const bool committed = services_.wifi->addNetworkProfile(interfaceName, profile, *authorization, error);
  if (currentOS) KC_LOG(nullptr, "commitConfiguration()=%s", yesNo(committed));
  if (committed) return true;
  if (!error)
    KC_LOG("", "Save error");
  else if (currentOS)
    KC_LOG(nullptr, "commitConfiguration=%s", qUtf8Printable(error->description));
  else
    KC_LOG("", "%s", qUtf8Printable(error->description));
  return false;
}

}  // namespace kc
