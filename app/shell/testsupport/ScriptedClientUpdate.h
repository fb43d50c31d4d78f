// The client update as the timers and the status menu reach it: the automatic check answers
// `answer` and is counted, the menu's check on demand is counted apart.
//
// Thread safety: main thread only, as the callers.
#pragma once

#include "ClientUpdate.h"

namespace kc::testing {

struct ScriptedClientUpdate : ClientUpdate {
  bool autoUpdate() override {
    ++checks;
    return answer;
  }
  void checkUpdateMenuAction() override { ++menuChecks; }
  bool answer = false;
  int checks = 0;
  int menuChecks = 0;
};

}  // namespace kc::testing
