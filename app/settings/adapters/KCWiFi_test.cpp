#include "adapters/KCWiFi.h"

#include <gtest/gtest.h>

#include "AppLog.h"
#include "QtTestPrinters.h"
#include "adapters/KCException.h"
#include "testsupport/FakeNetworkServices.h"
#include "testsupport/InMemoryKeychain.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

using testing::FakeAuthorization;
using testing::FakeWiFiClient;
using testing::InMemoryKeychain;

KCOsVersion osVersion(const testing::SettingsTestHome& home, const QString& text) {
  return KCOsVersion::fromFile(home.writePlist("SystemVersion.plist", {{"ProductVersion", text}}));
}

QVariantMap item(const QString& ssid, const QString& security, const QString& password = "secret") {
  return {{"name", "en0"}, {"ssid", ssid}, {"security", security}, {"password", password}};
}

class WiFiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wifi->interfaces["en0"] = {
        {"Open Cafe", kCWSecurityNone, {}},         {"Home", kCWSecurityWPA2Personal, {}},
        {"Office", kCWSecurityWPA2Enterprise, {}},  {"Old", kCWSecurityWEP, {}},
        {"Mixed", kCWSecurityWPAPersonalMixed, {}}, {"Legacy", kCWSecurityWPAPersonal, {}},
        {"Campus", kCWSecurityDynamicWEP, {}}};
    keychain->addGenericPassword("AirPort", "Home", "home-pass");
    keychain->addGenericPassword("AirPort", "Old", "wep-key");
    Authorization::setFactory([this] { return authorization; });
  }
  void TearDown() override { Authorization::setFactory({}); }

  KCWiFi adapter(bool automatic = false, const QString& version = "10.9.5") {
    return KCWiFi({wifi, keychain, automatic, osVersion(home, version)});
  }

  testing::SettingsTestHome home;
  std::shared_ptr<FakeWiFiClient> wifi = std::make_shared<FakeWiFiClient>();
  std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
  std::shared_ptr<FakeAuthorization> authorization = std::make_shared<FakeAuthorization>(true);
};

TEST_F(WiFiTest, ExportKeepsPersonalNetworksWithTheirPasswords) {
  const QVariantList items = adapter().wifiObject();
  EXPECT_EQ(items, (QVariantList{item("Home", "WPA2 Personal", "home-pass"), item("Old", "WEP", "wep-key"),
                                 item("Legacy", "WPA Personal", "")}));
}

TEST_F(WiFiTest, AutomaticBackupBlanksPasswordsWithoutAskingTheKeychain) {
  const QVariantList items = adapter(true).wifiObject();
  ASSERT_EQ(items.size(), 3);
  for (const QVariant& exported : items) EXPECT_EQ(exported.toMap().value("password"), "");
  EXPECT_TRUE(keychain->lookUps().isEmpty());
}

TEST_F(WiFiTest, KeychainItemNamingFollowsTheOsVersion) {
  adapter(false, "10.8.5").passwordFromSsid("Home");
  adapter(false, "10.9").passwordFromSsid("Home");
  adapter(false, "11.0").passwordFromSsid("Home");
  EXPECT_EQ(keychain->lookUps(), (QStringList{"generic com.apple.network.wlan.ssid.Home AirPort",
                                              "generic AirPort Home", "generic AirPort Home"}));
}

TEST_F(WiFiTest, AnUnreadableInterfaceOrANetworkWithoutSsidFailsTheExport) {
  wifi->broken = {"en1"};
  EXPECT_THROW(adapter().wifiObject(), KCException);
  wifi->broken.clear();
  wifi->interfaces["en0"] << WiFiNetworkProfile{"", kCWSecurityWPA2Personal, {}};
  EXPECT_THROW(adapter().wifiObject(), KCException);
}

TEST_F(WiFiTest, SecurityModesMapBothWays) {
  struct Case {
    int platform;
    int mode;
    const char* text;
  };
  const Case cases[] = {{kCWSecurityNone, 0, "Open"},
                        {kCWSecurityWEP, 1, "WEP"},
                        {kCWSecurityWPAPersonal, 2, "WPA Personal"},
                        {kCWSecurityWPA2Personal, 3, "WPA2 Personal"},
                        {kCWSecurityDynamicWEP, 4, "802.1X WEP"},
                        {kCWSecurityWPAEnterprise, 5, "WPA Enterprise"},
                        {kCWSecurityWPA2Enterprise, 6, "WPA2 Enterprise"}};
  for (const Case& c : cases) {
    EXPECT_EQ(KCWiFi::CWSec2CWSecMode(c.platform), c.mode) << c.text;
    EXPECT_EQ(KCWiFi::stringForSecurityMode(c.mode), c.text);
    EXPECT_EQ(KCWiFi::CWSecMode2CWSec(c.mode), c.platform) << c.text;
    EXPECT_EQ(KCWiFi::securityModeForString(c.text), c.mode) << c.text;
  }
  for (int unlisted : {3, 5, 8, 10, 11, int(kCWSecurityUnknown)})
    EXPECT_EQ(KCWiFi::CWSec2CWSecMode(unlisted), 0);
  EXPECT_EQ(KCWiFi::stringForSecurityMode(7), "WiFi Protected Setup");
  EXPECT_TRUE(KCWiFi::stringForSecurityMode(8).isNull());
  EXPECT_EQ(KCWiFi::securityModeForString("WiFi Protected Setup"), 0);
  EXPECT_EQ(KCWiFi::securityModeForString("wpa2 personal"), 0);
  EXPECT_EQ(KCWiFi::stringForPHYMode(2), "802.11g");
  EXPECT_TRUE(KCWiFi::stringForPHYMode(4).isNull());
}

TEST_F(WiFiTest, ImportAddsNetworksInThePlatformsNumbering) {
  for (const char* version : {"10.8.5", "10.9"}) {
    wifi->added.clear();
    wifi->interfaces["en0"].clear();
    ASSERT_TRUE(
        adapter(false, version)
            .loadWifiObject(QVariantList{item("Home", "WPA2 Personal", "p1"),
                                         item("Legacy", "WPA Personal", "p2"), item("Old", "WEP", "p3")}))
        << version;
    ASSERT_EQ(wifi->added.size(), 3);
    EXPECT_EQ(wifi->added[0].security, kCWSecurityWPA2Personal);
    EXPECT_EQ(wifi->added[0].passphrase, "p1");
    EXPECT_EQ(wifi->added[1].security, kCWSecurityWPAPersonal);
    EXPECT_EQ(wifi->added[2].security, kCWSecurityWEP);
  }
  EXPECT_EQ(authorization->requests.first(), "system.preferences 0x13");
}

TEST_F(WiFiTest, ImportSkipsModesOutsideTheWhiteList) {
  EXPECT_TRUE(adapter().loadWifiObject(QVariantList{item("A", "Open"), item("B", "WiFi Protected Setup"),
                                                    item("C", "WPA2 Enterprise"), item("D", "nonsense")}));
  EXPECT_TRUE(wifi->added.isEmpty());
  EXPECT_TRUE(authorization->requests.isEmpty());
}

TEST_F(WiFiTest, AKnownNetworkFailsTheListButTheOthersAreStillAdded) {
  EXPECT_FALSE(adapter().loadWifiObject(
      QVariantList{item("New1", "WPA2 Personal"), item("Home", "WPA2 Personal"), item("New2", "WEP")}));
  ASSERT_EQ(wifi->added.size(), 2);
  EXPECT_EQ(wifi->added[0].ssid, "New1");
  EXPECT_EQ(wifi->added[1].ssid, "New2");
}

TEST_F(WiFiTest, ImportFailures) {
  EXPECT_TRUE(adapter().loadWifiObject(QVariantList{}));
  EXPECT_FALSE(adapter().loadWifiObject(item("New", "WEP")));
  EXPECT_FALSE(adapter().loadWifiObject(QVariantList{"New"}));

  authorization = std::make_shared<FakeAuthorization>(false);
  EXPECT_FALSE(adapter().setWifiWithDictionary(item("New", "WEP")));
  authorization = std::make_shared<FakeAuthorization>(true);

  wifi->commitError = Error{"NetworkManager", 0, "not allowed"};
  AppLog::Capture log;
  EXPECT_FALSE(adapter().setWifiWithDictionary(item("New", "WEP")));
  EXPECT_TRUE(log.lines().last().endsWith("commitConfiguration=not allowed"))
      << log.lines().last().toStdString();
  wifi->commitError.reset();
  wifi->commitFailsSilently = true;
  EXPECT_FALSE(adapter(false, "10.8").setWifiWithDictionary(item("New", "WEP")));
  EXPECT_TRUE(log.lines().last().endsWith("[]Save error"));

  wifi->interfaces.clear();
  EXPECT_FALSE(adapter().setWifiWithDictionary(item("New", "WEP")));
  EXPECT_TRUE(wifi->added.isEmpty());
}

}  // namespace
}  // namespace kc
