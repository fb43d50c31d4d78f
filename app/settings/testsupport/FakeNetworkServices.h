// Wi-Fi interfaces, network services, authorizations and the automatic-backup flag in memory, for
// the network adapters' tests (their keychain is InMemoryKeychain.h). Every added network is
// recorded.
#pragma once

#include <QMap>
#include <QStringList>

#include "Authorization.h"
#include "NetworkServices.h"
#include "WiFiClient.h"

namespace kc::testing {

class FakeWiFiClient : public WiFiClient {
 public:
  // Interface name to its remembered networks, in order.
  QMap<QString, QList<WiFiNetworkProfile>> interfaces;
  // Interfaces listed but that cannot be opened.
  QStringList broken;
  // The error a commit fails with; none means commits succeed.
  std::optional<Error> commitError;
  bool commitFailsSilently = false;
  QList<WiFiNetworkProfile> added;

  QStringList interfaceNames() override { return interfaces.keys() + broken; }
  QStringList supportedInterfaces() override { return interfaces.keys(); }
  bool hasInterface(const QString& name) override { return interfaces.contains(name); }
  std::optional<QList<WiFiNetworkProfile>> networkProfiles(const QString& name) override {
    if (!interfaces.contains(name)) return std::nullopt;
    return interfaces.value(name);
  }
  bool addNetworkProfile(const QString& name, const WiFiNetworkProfile& profile, Authorization&,
                         std::optional<Error>& error) override {
    if (commitError || commitFailsSilently) {
      error = commitError;
      return false;
    }
    interfaces[name] << profile;
    added << profile;
    return true;
  }
};

class MemoryNetworkServices : public NetworkServices {
 public:
  QVariantMap services;
  std::optional<QVariantMap> networkServices() override { return services; }
};

class FakeAuthorization : public Authorization {
 public:
  explicit FakeAuthorization(bool grants) : grants_(grants) {}
  bool obtainWithRight(const QString& right, int flags, std::optional<Error>& error) override {
    requests << QStringLiteral("%1 0x%2").arg(right).arg(flags, 0, 16);
    if (!grants_) error = Error{"FakeAuthorization", -60006, "The user canceled."};
    return grants_;
  }
  QStringList requests;

 private:
  bool grants_;
};

}  // namespace kc::testing
