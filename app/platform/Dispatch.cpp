#include "Dispatch.h"

#include <QRunnable>
#include <QThreadPool>
#include <mutex>

#include "RunAndWait.h"

namespace kc::Dispatch {
namespace {

// Background tasks block on the network and the disk for long stretches, so the pool may grow
// well beyond the number of cores, as a system-wide concurrent queue would.
constexpr int kMaxGlobalThreads = 64;

QThreadPool& globalPool() {
  static QThreadPool* pool = [] {
    auto* created = new QThreadPool;
    created->setMaxThreadCount(kMaxGlobalThreads);
    return created;
  }();
  return *pool;
}

std::mutex& queueMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<MainQueue>& installedMainQueue() {
  static std::shared_ptr<MainQueue> queue = std::make_shared<QtMainQueue>();
  return queue;
}

}  // namespace

void async(std::function<void()> task) { globalPool().start(std::move(task)); }

void waitForGlobalQueue() { globalPool().waitForDone(); }

std::shared_ptr<MainQueue> mainQueue() {
  std::lock_guard lock(queueMutex());
  return installedMainQueue();
}

void setMainQueue(std::shared_ptr<MainQueue> queue) {
  std::lock_guard lock(queueMutex());
  installedMainQueue() = queue ? std::move(queue) : std::make_shared<QtMainQueue>();
}

void mainAsync(std::function<void()> task) { mainQueue()->post(std::move(task)); }

void mainSync(const std::function<void()>& task) {
  const std::shared_ptr<MainQueue> queue = mainQueue();
  if (queue->isMainThread()) {
    task();
    return;
  }
  runAndWait([&queue](std::function<void()> wrapped) { queue->post(std::move(wrapped)); }, task);
}

bool isMainThread() { return mainQueue()->isMainThread(); }

}  // namespace kc::Dispatch
