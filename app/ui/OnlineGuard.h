// The test that every command that may reach the network makes first: while the last
// connectivity check said offline, it logs M-99998 and shows "errorDialogTitle" /
// "offlineErrorMessage" / "ok", and the command does nothing else. A refusal also asks for a
// connectivity check at once (the recheck the application installs at start-up), so that a
// service that came back is seen moments after the user's try, not at the next periodic check.
//
// whenOnline() is the same test for a command that waits for that check: offline, it has the
// connection checked first and goes on once the check finds the service; only a check that finds
// it unreachable (or no recheck installed) refuses, as above.
//
// Thread safety: main thread only (it may show an alert). The recheck's answer comes on the main
// thread.
#pragma once

#include <functional>

namespace kc {

struct DelegateState;

// Called with the check's answer (true: the service is reachable), on the main thread.
using OnlineAnswer = std::function<void(bool online)>;
// Has the connection checked now and, when given, answers once the check has stored its result.
using OfflineRecheck = std::function<void(OnlineAnswer answered)>;

// True while online; false after the refusal.
bool onlineGuard(const DelegateState& state);
// Runs `proceed` now while online; offline, once a recheck has found the service again, or never
// (after the refusal) when it has not.
void whenOnline(const DelegateState& state, std::function<void()> proceed);
// What a refusal calls to have the connection checked now; nothing until installed.
void setOfflineRecheck(OfflineRecheck recheck);

}  // namespace kc
