#include "PoolWait.h"

#include <QCoreApplication>
#include <QEventLoop>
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
  // Main thread only: the loop to wake, null once the wait has left it.
  QPointer<QEventLoop> loop;
};

}  // namespace

void waitOnPool(const std::function<void()>& work) {
  if (!QCoreApplication::instance()) {
    work();
    return;
  }
  QEventLoop loop;
  const auto end = std::make_shared<WorkEnd>();
  end->loop = &loop;
  Dispatch::async([work, end] {
    work();
    {
      std::lock_guard lock(end->mutex);
      end->done = true;
    }
    end->finished.notify_all();
    // Woken through Qt's own queue, whichever main queue Dispatch has.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [end] {
          if (end->loop) end->loop->quit();
        },
        Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  end->loop = nullptr;
  // The loop also ends when the application quits; the work must end before its results are read.
  std::unique_lock lock(end->mutex);
  end->finished.wait(lock, [&] { return end->done; });
}

}  // namespace kc
