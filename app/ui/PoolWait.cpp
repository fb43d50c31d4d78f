#include "PoolWait.h"

#include <QCoreApplication>
#include <QPointer>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "Dispatch.h"

namespace kc {
namespace {

struct WorkEnd {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;  // guarded by mutex
  // Main thread only: the loop to wake, null once the wait has left it; whether the wake-up came.
  QPointer<QEventLoop> loop;
  bool woken = false;
};

}  // namespace

void runOnPoolAndWait(std::function<void()> work, QEventLoop::ProcessEventsFlags flags,
                      const std::function<void()>& onLoopEndedEarly) {
  QEventLoop loop;
  const auto end = std::make_shared<WorkEnd>();
  end->loop = &loop;
  Dispatch::async([work = std::move(work), end] {
    work();
    // Posted before the end is told, so that the worker never touches the application after the
    // waiting thread may have returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [end] {
          end->woken = true;
          if (end->loop) end->loop->quit();
        },
        Qt::QueuedConnection);
    {
      std::lock_guard lock(end->mutex);
      end->done = true;
    }
    end->finished.notify_all();
  });
  loop.exec(flags);
  end->loop = nullptr;
  if (!end->woken) {
    if (onLoopEndedEarly) onLoopEndedEarly();
    while (!end->woken) QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
  }
  // The wake-up is posted just before the end is set: this wait is short.
  std::unique_lock lock(end->mutex);
  end->finished.wait(lock, [&] { return end->done; });
}

void waitOnPool(std::function<void()> work, const std::function<void()>& cancel) {
  if (!QCoreApplication::instance()) {
    work();
    return;
  }
  runOnPoolAndWait(std::move(work), QEventLoop::ExcludeUserInputEvents, cancel);
}

}  // namespace kc
