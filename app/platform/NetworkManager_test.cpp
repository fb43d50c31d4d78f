#include <gtest/gtest.h>

#include "NetworkManagerServices.h"
#include "NetworkManagerWiFi.h"
#include "QtTestPrinters.h"

namespace kc {
namespace {

NetworkManager::ConnectionSettings wifi(const QVariantMap& security) {
  NetworkManager::ConnectionSettings settings{{"connection", {{"type", "802-11-wireless"}}},
                                              {"802-11-wireless", {{"ssid", QByteArray("Home")}}}};
  if (!security.isEmpty()) settings.insert("802-11-wireless-security", security);
  return settings;
}

TEST(NetworkManagerTest, WiFiProfilesGetThePlatformsSecurity) {
  struct Case {
    QVariantMap security;
    int expected;
  };
  const QList<Case> cases{
      {{}, kCWSecurityNone},
      {{{"key-mgmt", "none"}}, kCWSecurityWEP},
      {{{"key-mgmt", "ieee8021x"}}, kCWSecurityDynamicWEP},
      {{{"key-mgmt", "wpa-psk"}}, kCWSecurityWPA2Personal},
      {{{"key-mgmt", "wpa-psk"}, {"proto", QStringList{"rsn"}}}, kCWSecurityWPA2Personal},
      {{{"key-mgmt", "wpa-psk"}, {"proto", QStringList{"wpa"}}}, kCWSecurityWPAPersonal},
      {{{"key-mgmt", "wpa-eap"}}, kCWSecurityWPA2Enterprise},
      {{{"key-mgmt", "wpa-eap"}, {"proto", QStringList{"wpa"}}}, kCWSecurityWPAEnterprise},
      {{{"key-mgmt", "sae"}}, kCWSecurityWPA3Personal},
      {{{"key-mgmt", "owe"}}, kCWSecurityUnknown},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NetworkManagerWiFi::securityOf(wifi(c.security)), c.expected)
        << c.security.value("key-mgmt").toString().toStdString();
}

TEST(NetworkManagerTest, NewWiFiProfilesReadBackAsTheNetworkTheyWereMadeFor) {
  for (int security : {int(kCWSecurityWEP), int(kCWSecurityWPAPersonal), int(kCWSecurityWPA2Personal)}) {
    const auto settings = NetworkManagerWiFi::connectionFor({"カフェ", security, "pass phrase"}, "uuid-1");
    ASSERT_TRUE(settings) << security;
    EXPECT_EQ(NetworkManagerWiFi::securityOf(*settings), security);
    EXPECT_EQ(settings->value("802-11-wireless").value("ssid").toByteArray(), QString("カフェ").toUtf8());
    EXPECT_EQ(settings->value("connection").value("uuid"), "uuid-1");
    const QVariantMap secrets = settings->value("802-11-wireless-security");
    EXPECT_EQ(secrets.value(security == kCWSecurityWEP ? "wep-key0" : "psk"), "pass phrase");
  }
  EXPECT_FALSE(NetworkManagerWiFi::connectionFor({"Office", kCWSecurityWPA2Enterprise, "x"}, "uuid-2"));
  EXPECT_FALSE(NetworkManagerWiFi::connectionFor({"Open", kCWSecurityNone, ""}, "uuid-3"));
}

TEST(NetworkManagerTest, PPPoEProfilesBecomeNetworkServices) {
  const NetworkManager::ConnectionSettings named{
      {"connection", {{"id", "Home fibre"}, {"type", "pppoe"}}},
      {"pppoe", {{"username", "user@isp.example.jp"}, {"service", "FLETS"}}}};
  EXPECT_EQ(NetworkManagerServices::serviceOf(named),
            (QVariantMap{
                {"UserDefinedName", "Home fibre"},
                {"PPP", QVariantMap{{"AuthName", "user@isp.example.jp"}, {"CommRemoteAddress", "FLETS"}}}}));
  const NetworkManager::ConnectionSettings unnamed{{"connection", {{"id", "DSL"}}},
                                                   {"pppoe", {{"username", "u"}}}};
  EXPECT_EQ(NetworkManagerServices::serviceOf(unnamed).value("PPP").toMap(),
            (QVariantMap{{"AuthName", "u"}}));
}

}  // namespace
}  // namespace kc
