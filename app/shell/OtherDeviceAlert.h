// The alert for an account that is in use on another device. Its default button closes the
// application; the other opens the service's login page for the login ID first (a page that does
// not open shows "userSiteFailMessage"). Either way the process then ends with status -1 (through
// ProcessExit; the caller returns right after).
//
// Thread safety: main thread only.
#pragma once

#include <QString>

namespace kc {

// After the account server refused a login for that reason: the automatic login and the login
// dialog alike.
void alertUsedOnOtherDevice(const QString& loginID);
// After the engine stopped for that reason: the account is logged out of the account server
// first, and the page opens for the login ID it had.
void alertEngineStoppedOnOtherDevice();

}  // namespace kc
