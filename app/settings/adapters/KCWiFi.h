// The Wi-Fi networks this computer remembers, with their passwords, as JSON-ready items, and
// their import.
//
// An item is {"name": interface name, "ssid", "security": mode text, "password"}. Security modes
// are this system's own numbering (0 "Open", 1 "WEP", 2 "WPA Personal", 3 "WPA2 Personal",
// 4 "802.1X WEP", 5 "WPA Enterprise", 6 "WPA2 Enterprise", 7 "WiFi Protected Setup"); only the
// white-listed modes 1, 2, 3 (and 7, which nothing produces) are exported or imported, so open,
// enterprise and dynamic WEP networks are left alone.
//
//   wifiObject       every white-listed network of every interface; throws KCException when there
//                    is no Wi-Fi service, an interface or a profile cannot be read, or a profile
//                    has no SSID
//   passwordFromSsid the keychain's password for the network, "" when none; during an automatic
//                    backup always "" without asking the keychain. The item looked for depends on
//                    the OS version: from 10.9 on service "AirPort" and account the SSID, before
//                    it service "com.apple.network.wlan.ssid.<SSID>" and account "AirPort".
//   loadWifiObject   adds every item; true when every one was added or skipped (a mode outside the
//                    white list is skipped). An item fails when there is no Wi-Fi interface, the
//                    network is already known, the authorization is refused or the change cannot
//                    be committed; the others are still tried. A payload that is not a list fails.
//
// Thread safety: no state of its own beyond its services; runs on the caller's thread. An
// import may block while the user is asked for an authorization.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

#include "Keychain.h"
#include "WiFiClient.h"
#include "adapters/KCOsVersion.h"

namespace kc {

class KCWiFi {
 public:
  struct Services {
    std::shared_ptr<WiFiClient> wifi = WiFiClient::shared();
    std::shared_ptr<Keychain> keychain = Keychain::shared();
    // Whether the caller is an automatic backup: it never reads stored passwords (which could
    // bring up a prompt with nobody watching).
    bool automaticBackup = false;
    KCOsVersion osVersion = KCOsVersion::current();
  };

  KCWiFi() : KCWiFi(Services{}) {}
  explicit KCWiFi(Services services) : services_(std::move(services)) {}

  // The platform's security value to the mode; 0 for every value without a mode.
  static int CWSec2CWSecMode(int security);
  // The mode to the platform's security value; kCWSecurityNone for a mode without one.
  static int CWSecMode2CWSec(int mode);
  static const QList<int>& whiteList();

  QVariantList wifiObject();
  QString passwordFromSsid(const QString& ssid);
  // Null for a mode outside 0 to 7.
  static QString stringForSecurityMode(int mode);
  // 0 for any text outside "WEP" ... "WPA2 Enterprise" (compared exactly).
  static int securityModeForString(const QString& text);
  // 0 "802.11a", 1 "802.11b", 2 "802.11g", 3 "802.11n"; null otherwise.
  static QString stringForPHYMode(int mode);

  bool loadWifiObject(const QVariant& payload);
  bool setWifiWithDictionary(const QVariant& item);

 private:
  bool addProfile(const QString& interfaceName, const WiFiNetworkProfile& profile);

  Services services_;
};

}  // namespace kc
