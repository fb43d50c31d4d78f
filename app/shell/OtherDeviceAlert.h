// The alert for a login the account server refused because the account is in use on another
// device, shown by the automatic login and the login dialog alike. Its default button closes the
// application; the other opens the service's login page for the login ID first. Either way the
// process then ends with status -1 (through ProcessExit; the caller returns right after).
//
// Thread safety: main thread only.
#pragma once

#include <QString>

namespace kc {

void alertUsedOnOtherDevice(const QString& loginID);

}  // namespace kc
