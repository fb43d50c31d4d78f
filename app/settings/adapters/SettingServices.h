// Whether this computer has the system service a kind of settings is read from and written to:
// contacts need an address book (Evolution Data Server), Wi-Fi networks and PPPoE accounts need
// NetworkManager. A kind without such a service is not offered for backup or import; every other
// kind always has its service.
//
// Thread safety: any thread; asks the platform's shared services (AddressBook, WiFiClient,
// NetworkServices), which look for a missing service again at every call.
#pragma once

namespace kc {

bool settingTypeHasService(int settingType);

}  // namespace kc
