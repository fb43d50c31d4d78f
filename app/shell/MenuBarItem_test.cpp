// The status item's click, its menu and the icons it shows, on the offscreen platform (which has
// no tray).
#include "MenuBarItem.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "AppLog.h"
#include "Bundle.h"
#include "MenuBarItemView.h"
#include "QtTestPrinters.h"
#include "SvgIcon.h"
#include "TestEnvironment.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

class MenuBarItemTest : public ::testing::Test {
 protected:
  MenuBarItemTest() {
    item_.setIconImage("icon_100_2_32");
    item_.setIconImageRev("icon_100_0_32");
    item_.setMenu(&menu_);
    item_.setViewUpdate([this] { shownImages_ << item_.shownImage(); });
    menu_.addAction("Quit");
  }

  QApplication& app_ = testing::offscreenApplication();
  QMenu menu_;
  MenuBarItem item_;
  QStringList shownImages_;
};

TEST_F(MenuBarItemTest, TheMenuOpensOnlyWhenTheClickActionAllowsIt) {
  int clicks = 0;
  bool allow = false;
  item_.setAction([&] {
    ++clicks;
    return allow;
  });

  item_.click({100, 10});
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(menu_.isVisible());
  EXPECT_FALSE(item_.isMenuVisible());
  EXPECT_EQ(item_.shownImage(), "icon_100_2_32");

  allow = true;
  item_.click({100, 10});
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(menu_.isVisible());
  EXPECT_TRUE(item_.isMenuVisible());

  menu_.hide();
  EXPECT_FALSE(item_.isMenuVisible());
  EXPECT_EQ(shownImages_, (QStringList{"icon_100_0_32", "icon_100_2_32"}))
      << "the reversed icon while the menu is open, the normal one after";
}

TEST_F(MenuBarItemTest, WithoutATrayTheItemIsNotShownAndThatIsLoggedOnce) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  AppLog::Capture log;

  MenuBarItemView first(item_);
  MenuBarItemView second(item_);

  EXPECT_FALSE(first.isShown());
  EXPECT_FALSE(second.isShown());
  EXPECT_EQ(log.lines().filter("No system tray").size(), 1) << log.lines().join("\n").toStdString();
}

TEST(SvgIconTest, EveryStatusIconIsDrawn) {
  testing::offscreenApplication();
  const testing::ScopedEnv bundle("KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR);
  Bundle::resetMainBundle();
  for (const char* name : {"icon_1_32", "icon_2_32", "icon_100_32", "icon_100_0_32", "icon_100_1_32",
                           "icon_100_2_32", "icon_100_3_32", "icon_101_32", "icon_114_32"}) {
    SCOPED_TRACE(name);
    const QImage image = bundleSvgIcon(name).pixmap(19, 19).toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(19, 19));
    EXPECT_GT(qAlpha(image.pixel(9, 15)), 0) << "the cloud covers the middle of the icon";
  }
  Bundle::resetMainBundle();
}

}  // namespace
}  // namespace kc
