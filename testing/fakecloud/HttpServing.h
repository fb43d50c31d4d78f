// Starts an httplib server that is already bound on a thread of its own.
#pragma once

#include <httplib.h>

#include <thread>

namespace fakecloud {

// Returns the serving thread once the server runs and its pool of workers exists, so that
// stop() takes effect from then on and a count of the process's threads taken afterwards
// stays as it is until the server stops. Returns as well when listening ends at once.
std::thread ServeOnThread(httplib::Server& server);

}  // namespace fakecloud
