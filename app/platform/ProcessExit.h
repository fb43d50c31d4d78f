// Ending the process on an unrecoverable failure. The default ends the process with std::exit;
// a test installs a hook that records the status instead. Callers return right after calling
// exitProcess, so that they stop cleanly when a hook lets them continue.
#pragma once

#include <functional>

namespace kc::ProcessExit {

using Hook = std::function<void(int status)>;

void exitProcess(int status);

// Replaces the default; an empty hook restores it.
void setHook(Hook hook);

}  // namespace kc::ProcessExit
