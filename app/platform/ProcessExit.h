// Ending the process: after the quit, on an unrecoverable failure, on an escaped exception.
//
// The default writes what must reach the disk (the standard user defaults, the application log's
// held lines, every stdio stream) and then ends the process at once with std::_Exit, without
// running the destructors of static and shared objects: some of them wait for a worker thread
// that may itself wait for the main thread, or would be torn down under threads still running.
// A test installs a hook that records the status instead. Callers return right after calling
// exitProcess, so that they stop cleanly when a hook lets them continue.
//
// Thread safety: any thread may call exitProcess and setHook.
#pragma once

#include <functional>

namespace kc::ProcessExit {

using Hook = std::function<void(int status)>;

void exitProcess(int status);

// Replaces the default; an empty hook restores it.
void setHook(Hook hook);

}  // namespace kc::ProcessExit
