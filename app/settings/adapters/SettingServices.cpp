/*
 * Asks for the shared service anew at each call, so an answer may change while the program runs; a
 * type outside the three cases counts as served.
 */
#include "adapters/SettingServices.h"

#include "AddressBook.h"
#include "NetworkServices.h"
#include "WiFiClient.h"
#include "core/KCSettingType.h"

namespace kc {

bool settingTypeHasService(int settingType) {
  switch (settingType) {
    case KCSettingTypeAddressbook:
      return AddressBook::sharedAddressBook() != nullptr;
    case KCSettingTypeNetworkWiFi:
      return WiFiClient::shared() != nullptr;
    case KCSettingTypeNetworkPPPoE:
      return NetworkServices::shared() != nullptr;
    default:
      return true;
  }
}

}  // namespace kc
