// The test that every command that may reach the network makes first: while the last
// connectivity check said offline, it logs M-99998 and shows "errorDialogTitle" /
// "offlineErrorMessage" / "ok", and the command does nothing else.
//
// Thread safety: main thread only (it may show an alert).
#pragma once

namespace kc {

struct DelegateState;

// True while online; false after the refusal.
bool onlineGuard(const DelegateState& state);

}  // namespace kc
