// The wait on the pool inside the application's own loop, as in the product: a quit ends the loop
// early, the early-end hook is asked, and work that then calls the main thread still ends.
#include "PoolWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>

#include "Dispatch.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

TEST(PoolWaitTest, AQuitAsksTheCancelAndStillServesTheWorksMainThreadCalls) {
  testing::offscreenApplication();
  const std::shared_ptr<MainQueue> previousQueue = Dispatch::mainQueue();
  Dispatch::setMainQueue(nullptr);
  std::atomic<bool> cancelled{false};
  bool served = false;
  bool returned = false;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [] { QCoreApplication::exit(); });
    waitOnPool(
        [&] {
          cancelled.wait(false);
          Dispatch::mainSync([&] { served = true; });
        },
        [&] {
          cancelled = true;
          cancelled.notify_all();
        });
    returned = true;
  });
  QCoreApplication::exec();
  Dispatch::setMainQueue(previousQueue);
  EXPECT_TRUE(returned);
  EXPECT_TRUE(served);
}

}  // namespace
}  // namespace kc
