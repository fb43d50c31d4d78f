#include "HttpServing.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace fakecloud {

std::thread ServeOnThread(httplib::Server& server) {
  auto poolMade = std::make_shared<std::atomic<bool>>(false);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // The listening thread makes the pool only once it runs: wait for it, not just for the flag.
  server.new_task_queue = [poolMade] {
    auto* pool = new httplib::ThreadPool(CPPHTTPLIB_THREAD_POOL_COUNT);
    *poolMade = true;
    return pool;
  };
  std::thread thread([&server, ended] {
    server.listen_after_bind();
    *ended = true;
  });
  while (!(server.is_running() && *poolMade) && !*ended)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return thread;
}

}  // namespace fakecloud
