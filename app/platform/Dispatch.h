// Where work runs. The global queue is a thread pool for background work (sync runs, backups,
// listings, transfers); the main queue runs tasks on the main thread, where every update of the
// user interface belongs. Thread-safe.
#pragma once

#include <functional>
#include <memory>

#include "MainQueue.h"

namespace kc::Dispatch {

// Runs the task on a thread of the global pool.
void async(std::function<void()> task);
// Blocks until every task given to async() so far has finished (tests, shutdown).
void waitForGlobalQueue();

// Runs the task later on the main thread.
void mainAsync(std::function<void()> task);
// Runs the task on the main thread and returns when it has finished; on the main thread itself
// it runs at once.
void mainSync(const std::function<void()>& task);
bool isMainThread();

// The main queue in use: the Qt main thread unless a test installed another one.
std::shared_ptr<MainQueue> mainQueue();
// Installs a main queue (tests install a ManualMainQueue); nullptr goes back to the Qt one.
void setMainQueue(std::shared_ptr<MainQueue> queue);

}  // namespace kc::Dispatch
