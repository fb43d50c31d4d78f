// The test that every command that may reach the network makes first: while the last
// connectivity check said offline, it logs M-99998 and shows "errorDialogTitle" /
// "offlineErrorMessage" / "ok", and the command does nothing else. A refusal also asks for a
// connectivity check at once (the recheck the application installs at start-up), so that a
// service that came back is seen moments after the user's try, not at the next periodic check.
//
// Thread safety: main thread only (it may show an alert).
#pragma once

#include <functional>

namespace kc {

struct DelegateState;

// True while online; false after the refusal.
bool onlineGuard(const DelegateState& state);
// What a refusal calls to have the connection checked now; nothing until installed.
void setOfflineRecheck(std::function<void()> recheck);

}  // namespace kc
