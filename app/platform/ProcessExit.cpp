/*
 * Hands the exit status to the installed hook, or to endProcess() when there is none.
 */
#include "ProcessExit.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "AppLog.h"
#include "UserDefaults.h"

namespace kc::ProcessExit {
namespace {

std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}

Hook& installedHook() {
  static Hook hook;
  return hook;
}

[[noreturn]] void endProcess(int status) {
  UserDefaults::standardUserDefaults().synchronize();
  AppLog::flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

void exitProcess(int status) {
  Hook hook;
  {
    // The hook is copied under the lock and called after its release, so it may call setHook()
    // itself without deadlocking.
    std::lock_guard lock(hookMutex());
    hook = installedHook();
  }
  if (!hook) endProcess(status);
  hook(status);
}

void setHook(Hook hook) {
  std::lock_guard lock(hookMutex());
  installedHook() = std::move(hook);
}

}  // namespace kc::ProcessExit
