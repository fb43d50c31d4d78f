// Blocking work the main thread must wait for, such as a request to the account server or a
// phase of a modal run: the work runs on Dispatch's pool while the main thread turns a QEventLoop,
// so the windows keep being drawn and the main queue's tasks run, and the call returns once the
// work has ended.
//
// runOnPoolAndWait() turns the loop with `flags`. The worker posts the loop's wake-up to Qt's
// main thread after every task the work posted there, so those have run when the call returns.
// When the loop ends before the work (the application quits), `onLoopEndedEarly` (may be empty)
// runs on the main thread to make the work end soon (a cancel); events are then handled until the
// work has ended, so work that needs the main thread (a main-thread call) still ends.
//
// waitOnPool() is a short blocking task that user input must not interrupt: the loop excludes
// user input, and `cancel` (may be empty) is the early end's hook. Without an application object
// the work runs at once on the calling thread.
//
// Thread safety: main thread only (Qt's).
#pragma once

#include <QEventLoop>
#include <functional>

namespace kc {

void runOnPoolAndWait(std::function<void()> work, QEventLoop::ProcessEventsFlags flags,
                      const std::function<void()>& onLoopEndedEarly);

void waitOnPool(std::function<void()> work, const std::function<void()>& cancel = {});

}  // namespace kc
