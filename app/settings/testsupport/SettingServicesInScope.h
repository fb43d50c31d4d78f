// The system services that contacts, Wi-Fi and PPPoE need, for the length of a scope:
//   SettingServicesInScope    each one in memory, so every kind is offered whatever this computer
//                             runs (MemoryAddressBook, FakeWiFiClient, MemoryNetworkServices)
//   NoSettingServices         none: no session bus and no system bus to find the system's on, as
//                             on a computer without Evolution Data Server and NetworkManager
// Both put the system's back when the scope ends.
//
// Thread safety: changes process-wide services and the environment; use from one thread.
#pragma once

#include <memory>

#include "AddressBook.h"
#include "FakeNetworkServices.h"
#include "MemoryAddressBook.h"
#include "testsupport/NoSessionBus.h"

namespace kc::testing {

class SettingServicesInScope {
 public:
  SettingServicesInScope() {
    AddressBook::setShared(addressBook);
    WiFiClient::setShared(wifi);
    NetworkServices::setShared(networkServices);
  }
  ~SettingServicesInScope() { putTheSystemsBack(); }
  SettingServicesInScope(const SettingServicesInScope&) = delete;
  SettingServicesInScope& operator=(const SettingServicesInScope&) = delete;

  static void putTheSystemsBack() {
    AddressBook::setShared(nullptr);
    WiFiClient::setShared(nullptr);
    NetworkServices::setShared(nullptr);
  }

  std::shared_ptr<MemoryAddressBook> addressBook = std::make_shared<MemoryAddressBook>();
  std::shared_ptr<FakeWiFiClient> wifi = std::make_shared<FakeWiFiClient>();
  std::shared_ptr<MemoryNetworkServices> networkServices = std::make_shared<MemoryNetworkServices>();
};

class NoSettingServices {
 public:
  NoSettingServices() { SettingServicesInScope::putTheSystemsBack(); }
  ~NoSettingServices() { SettingServicesInScope::putTheSystemsBack(); }

 private:
  NoSessionBus noSessionBus_;
  NoSystemBus noSystemBus_;
};

}  // namespace kc::testing
