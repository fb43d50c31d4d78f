#include "ProcessExit.h"

#include <cstdlib>
#include <mutex>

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

}  // namespace

void exitProcess(int status) {
  Hook hook;
  {
    std::lock_guard lock(hookMutex());
    hook = installedHook();
  }
  if (!hook) std::exit(status);
  hook(status);
}

void setHook(Hook hook) {
  std::lock_guard lock(hookMutex());
  installedHook() = std::move(hook);
}

}  // namespace kc::ProcessExit
