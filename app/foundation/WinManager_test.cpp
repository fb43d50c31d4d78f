/*
 * Checks the cascade points and the ownership rule of the window lists, using a fake window that
 * places itself as it opens. Each test resets the shared registry first, since it outlives a
 * single test and would carry points and windows over. Resetting again at the end lets the tests
 * check that the state went with it.
 */
#include "WinManager.h"

#include <gtest/gtest.h>

#include "IdleCloudFileWindow.h"

namespace kc {
namespace {

class FakeCloudFileWindow : public testing::IdleCloudFileWindow {
 public:
  // Opens the window as the browser does: cascaded from the stored point, which it moves on.
  void open(WinManager& manager) {
    topLeft = manager.cloudFileWinNextPoint();
    manager.setCloudFileWinNextPoint(topLeft + QPointF(20, 20));
  }
  // Starts off the cascade, so a window that was not opened cannot pass for one placed at the zero
  // point.
  QPointF topLeft{-1, -1};
};

TEST(WinManagerTest, WindowsCascadeFromTheZeroPointThenFromThePointStoredBefore) {
  WinManager::resetSharedInstance();
  WinManager& manager = WinManager::sharedInstance();
  EXPECT_EQ(manager.cloudFileWinNextPoint(), QPointF(0, 0));
  EXPECT_EQ(manager.propertyWinNextPoint(), QPointF(0, 0));
  QList<QPointF> placed;
  for (int i = 0; i < 3; ++i) {
    auto window = std::make_shared<FakeCloudFileWindow>();
    window->open(manager);
    placed.append(window->topLeft);
    manager.cloudFileWinControllerArray().append(window);
  }
  EXPECT_EQ(placed, (QList<QPointF>{{0, 0}, {20, 20}, {40, 40}}));
  manager.setPropertyWinNextPoint({7.5, 2.25});
  EXPECT_EQ(manager.propertyWinNextPoint(), QPointF(7.5, 2.25));
  // Three openings moved the point by 20 each time, and storing the properties point in between
  // left this one alone.
  EXPECT_EQ(manager.cloudFileWinNextPoint(), QPointF(60, 60));
  WinManager::resetSharedInstance();
  EXPECT_EQ(WinManager::sharedInstance().cloudFileWinNextPoint(), QPointF(0, 0));
}

TEST(WinManagerTest, TheListsKeepWindowsAliveUntilTheyRemoveThemselves) {
  WinManager::resetSharedInstance();
  WinManager& manager = WinManager::sharedInstance();
  // Weak references watch the windows without keeping them alive.
  std::weak_ptr<FakeCloudFileWindow> first, second;
  {
    auto a = std::make_shared<FakeCloudFileWindow>();
    auto b = std::make_shared<FakeCloudFileWindow>();
    first = a;
    second = b;
    manager.cloudFileWinControllerArray() << a << b;
  }
  EXPECT_FALSE(first.expired());
  // The reference from lock() is a temporary that ends with this statement, so removing the list's
  // own reference destroys the window.
  manager.cloudFileWinControllerArray().removeOne(first.lock());
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(manager.cloudFileWinControllerArray().size(), 1);
  EXPECT_TRUE(manager.propertyWinControllerArray().isEmpty());
  // The second window is still listed, so it goes with the registry.
  WinManager::resetSharedInstance();
  EXPECT_TRUE(second.expired());
}

}  // namespace
}  // namespace kc
