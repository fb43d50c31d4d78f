// A session bus (NoSessionBus) or a system bus (NoSystemBus) that does not answer, for the length
// of a scope: DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS names a socket that is not there,
// so a service looked for on the bus is missing at once.
//
// Thread safety: changes the process's environment; use from one thread.
#pragma once

#include "TestEnvironment.h"

namespace kc::testing {

class NoSessionBus {
 public:
  NoSessionBus() : address_("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder_ / "no-bus").string()) {}

 private:
  TempDir folder_;
  ScopedEnv address_;
};

class NoSystemBus {
 public:
  NoSystemBus() : address_("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (folder_ / "no-bus").string()) {}

 private:
  TempDir folder_;
  ScopedEnv address_;
};

}  // namespace kc::testing
