// Runs a task through a queue's post function and waits until it has run; an exception thrown
// by the task is thrown again to the waiting caller.
#pragma once

#include <functional>
#include <future>

namespace kc {

inline void runAndWait(const std::function<void(std::function<void()>)>& post,
                       const std::function<void()>& task) {
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  post([&task, &finished] {
    try {
      task();
      finished.set_value();
    } catch (...) {
      finished.set_exception(std::current_exception());
    }
  });
  done.get();
}

}  // namespace kc
