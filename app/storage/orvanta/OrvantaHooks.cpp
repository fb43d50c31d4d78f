/*
 * Keeps one process-wide hooks value behind a mutex; installing replaces it and readers get their
 * own copy.
 */
#include "OrvantaHooks.h"

#include <mutex>

namespace kc {
namespace {

std::mutex hooksMutex;
OrvantaHooks hooks;  // guarded by hooksMutex

}  // namespace

void OrvantaHooks::install(OrvantaHooks newHooks) {
  std::lock_guard lock(hooksMutex);
  hooks = std::move(newHooks);
}

OrvantaHooks OrvantaHooks::installed() {
  std::lock_guard lock(hooksMutex);
  return hooks;
}

}  // namespace kc
