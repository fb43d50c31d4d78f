// The one test that every command that may reach the network makes first. checkOnline() is the
// check itself: while the delegate's online flag is set it answers true at once; offline it has
// the connection checked now (the recheck the application installs at start-up, which runs on
// Dispatch's pool) and answers once that check has stored its result, so that a service that came
// back is seen at the user's try, not at the next periodic check. Without a recheck installed it
// answers false at once.
//
// whenOnline() is that check for a command: it goes on once the check answered true; when the
// check answers false it logs M-99998 and shows "errorDialogTitle" / "offlineErrorMessage" / "ok",
// and the command does nothing else. A command of an object that may be gone when the answer
// comes names that object's token: the command is then dropped, without an alert.
//
// onlineGuard() is the same test for the few places that must answer at once (a drag that starts,
// a drop that is validated): offline it refuses with the alert at once and has the connection
// checked for the next try.
//
// Thread safety: main thread only (it may show an alert). Answers come on the main thread, after
// the call returned when a check was needed.
#pragma once

#include <functional>
#include <memory>

namespace kc {

struct DelegateState;

// Called with the check's answer (true: the service is reachable), on the main thread.
using OnlineAnswer = std::function<void(bool online)>;
// Has the connection checked now and, when given, answers once the check has stored its result.
using OfflineRecheck = std::function<void(OnlineAnswer answered)>;

// True at once while online; offline, the answer of a new check.
void checkOnline(const DelegateState& state, OnlineAnswer answered);
// Runs `proceed` once checkOnline() answered true; refuses with the offline alert otherwise.
void whenOnline(const DelegateState& state, std::function<void()> proceed);
// The same; nothing at all happens when `owner` is gone by the time the answer comes.
void whenOnline(const DelegateState& state, std::weak_ptr<const void> owner, std::function<void()> proceed);
// True while online; false after the refusal (and a check asked for).
bool onlineGuard(const DelegateState& state);
// What the check calls to have the connection checked now; nothing until installed.
void setOfflineRecheck(OfflineRecheck recheck);

}  // namespace kc
