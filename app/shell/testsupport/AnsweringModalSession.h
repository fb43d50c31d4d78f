// A dialog session for the tests of the settings runs: each showing runs `onShow` (which may look
// at the run's state or press the dialog's buttons) and answers `answer` at once.
//
// Thread safety: the main thread only, as the dialogs it stands in for.
#pragma once

#include <functional>

#include "ModalSession.h"

namespace kc::testing {

class AnsweringModalSession : public ModalSession {
 public:
  explicit AnsweringModalSession(std::function<void()> onShow) : onShow_(std::move(onShow)) {}
  int run() override {
    ++runs;
    onShow_();
    return answer;
  }
  void stop(int) override {}

  int answer = 1;
  int runs = 0;

 private:
  std::function<void()> onShow_;
};

}  // namespace kc::testing
