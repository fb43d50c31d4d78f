#include "SystemService.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace kc {
namespace {

// A look-up that finds nothing is not remembered; the first one that finds the service is.
TEST(SystemServiceTest, NothingFoundIsAskedAgainAndWhatIsFoundIsKept) {
  int lookUps = 0;
  auto found = std::make_shared<int>(7);
  SystemService<int> holder([&]() -> std::shared_ptr<int> { return ++lookUps < 3 ? nullptr : found; });

  EXPECT_FALSE(holder.get());
  EXPECT_FALSE(holder.get());
  EXPECT_EQ(holder.get(), found);
  EXPECT_EQ(holder.get(), found);
  EXPECT_EQ(lookUps, 3);

  auto installed = std::make_shared<int>(8);
  holder.set(installed);
  EXPECT_EQ(holder.get(), installed);
  holder.set(nullptr);  // back to the system's, looked up again
  EXPECT_EQ(holder.get(), found);
  EXPECT_EQ(lookUps, 4);
}

// A caller is not held up by another's look-up still under way, and when both look-ups end, the
// first one installed is what both callers get.
TEST(SystemServiceTest, ALookUpUnderWayBlocksNoOtherCallerAndTheFirstMadeIsKept) {
  std::promise<void> slowStarted;
  std::promise<void> releaseSlow;
  std::shared_future<void> released = releaseSlow.get_future().share();
  auto fast = std::make_shared<int>(1);
  auto slow = std::make_shared<int>(2);
  int lookUps = 0;  // the first look-up is the slow one; the second starts only once it has begun
  SystemService<int> holder([&]() -> std::shared_ptr<int> {
    if (++lookUps == 1) {
      slowStarted.set_value();
      released.wait();
      return slow;
    }
    return fast;
  });

  std::future<std::shared_ptr<int>> slowCaller = std::async(std::launch::async, [&] { return holder.get(); });
  slowStarted.get_future().wait();
  EXPECT_EQ(holder.get(), fast);
  releaseSlow.set_value();
  EXPECT_EQ(slowCaller.get(), fast);
  EXPECT_EQ(holder.get(), fast);
}

}  // namespace
}  // namespace kc
