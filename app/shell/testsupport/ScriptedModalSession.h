// A modal session for tests: run() performs the scripted steps (each presses a button or types
// into the controller) one after another until a step makes the controller call stop(), and
// returns that code. When the script runs out first, run() fails the test and returns -1.
//
// Thread safety: the main thread only, as the controllers it drives.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>

#include "ModalSession.h"

namespace kc::testing {

class ScriptedModalSession : public ModalSession {
 public:
  using Step = std::function<void()>;

  void then(Step step) { steps_.push_back(std::move(step)); }

  int run() override {
    ++runs_;
    code_.reset();
    while (!code_) {
      if (steps_.empty()) {
        ADD_FAILURE() << "the dialog is still open when its script ran out";
        return -1;
      }
      Step step = std::move(steps_.front());
      steps_.pop_front();
      step();
    }
    return *code_;
  }
  void stop(int code) override { code_ = code; }

  // How many times the dialog was shown.
  int runs() const { return runs_; }
  bool scriptDone() const { return steps_.empty(); }

 private:
  std::deque<Step> steps_;
  std::optional<int> code_;
  int runs_ = 0;
};

}  // namespace kc::testing
