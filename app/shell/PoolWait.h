// A short piece of blocking work, such as a request to the account server, that the main thread
// must wait for: the work runs on Dispatch's pool while the main thread turns its event loop for
// everything but user input, so the windows keep being drawn and the main queue's tasks run, and
// the call returns once the work has ended.
//
// Thread safety: main thread only (Qt's).
#pragma once

#include <functional>

namespace kc {

void waitOnPool(const std::function<void()>& work);

}  // namespace kc
