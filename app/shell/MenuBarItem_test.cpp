// The status item's click, its menu and the icons it shows, on the offscreen platform (which has
// no tray of its own; one test says when a tray is there).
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

// Records the shown image at each change the item reports. The image setters report nothing, so
// the list starts empty; a view that reaches the tray replaces this recording with its own update.
class MenuBarItemTest : public ::testing::Test {
 protected:
  MenuBarItemTest() {
    item_.setIconImage("icon_100_2_32");
    item_.setIconImageRev("icon_100_0_32");
    item_.setMenu(&menu_);
    item_.setViewUpdate([this] { shownImages_ << item_.shownImage(); });
    menu_.addAction("Quit");
  }

  // Declared before the menu, because a QMenu is a widget and needs the application to exist
  // first.
  QApplication& app_ = testing::offscreenApplication();
  QMenu menu_;
  MenuBarItem item_;
  QStringList shownImages_;
};

TEST_F(MenuBarItemTest, TheMenuOpensOnlyWhenTheClickActionAsksForIt) {
  int clicks = 0;
  std::function<void()> opening;
  item_.setAction([&](const std::function<void()>& openMenu) {
    ++clicks;
    // Keeps a copy, so that the opening can be called after click() has returned.
    opening = openMenu;
  });

  item_.click({100, 10});
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(menu_.isVisible());
  EXPECT_FALSE(item_.isMenuVisible());
  EXPECT_EQ(item_.shownImage(), "icon_100_2_32");

  // The action's answer came later (its storage query, say): the menu opens then.
  opening();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(menu_.isVisible());
  EXPECT_TRUE(item_.isMenuVisible());

  // Hiding emits aboutToHide, which the item followed since the opening; that clears its open
  // state and reports the second image.
  menu_.hide();
  EXPECT_FALSE(item_.isMenuVisible());
  EXPECT_EQ(shownImages_, (QStringList{"icon_100_0_32", "icon_100_2_32"}))
      << "the reversed icon while the menu is open, the normal one after";
}

TEST_F(MenuBarItemTest, WithoutATrayTheItemIsNotShownAndThatIsLoggedOnce) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  AppLog::Capture log;

  // The first view sets the process-wide flag and logs; the second finds it set and stays silent.
  // The count of 1 therefore needs no earlier view in this process to have missed a tray.
  MenuBarItemView first(item_);
  MenuBarItemView second(item_);

  EXPECT_FALSE(first.isShown());
  EXPECT_FALSE(second.isShown());
  EXPECT_EQ(log.lines().filter("No system tray").size(), 1) << log.lines().join("\n").toStdString();
}

TEST_F(MenuBarItemTest, TheItemAppearsOnceATrayDoesAndADoubleClickIsNoSecondClick) {
  const testing::ScopedEnv bundle("KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR);
  Bundle::resetMainBundle();
  bool trayUp = false;
  int checks = 0;
  // With an interval of 0 the retry timer fires as the event loop turns. The constructor makes
  // check 1, so reaching 3 takes at least two retries that found no tray.
  MenuBarItemView view(
      item_,
      [&] {
        ++checks;
        return trayUp;
      },
      std::chrono::milliseconds(0));
  while (checks < 3) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_FALSE(view.isShown());
  EXPECT_EQ(view.findChild<QSystemTrayIcon*>(), nullptr);

  // The check reads this variable by reference, so the next retry sees the tray.
  trayUp = true;
  while (!view.isShown()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  auto* trayIcon = view.findChild<QSystemTrayIcon*>();
  ASSERT_NE(trayIcon, nullptr);
  EXPECT_TRUE(trayIcon->isVisible()) << "shown with the item's image";
  EXPECT_FALSE(trayIcon->icon().isNull());
  // A timer still running at interval 0 would fire in the next processEvents() and raise the
  // count.
  const int checksWhenShown = checks;
  QCoreApplication::processEvents();
  EXPECT_EQ(checks, checksWhenShown) << "no more looking once the tray is there";

  int clicks = 0;
  // This action only counts and never calls the opening, so no menu appears. Of the four
  // activations below, DoubleClick is dropped, which leaves 3.
  item_.setAction([&](const std::function<void()>&) { ++clicks; });
  // A double click comes as a click and then a double click.
  for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context,
                      QSystemTrayIcon::MiddleClick})
    emit trayIcon->activated(reason);
  EXPECT_EQ(clicks, 3);
  Bundle::resetMainBundle();
}

// Renders each icon at 19 by 19 and probes one pixel: column 9 is the middle of 0 to 18, row 15
// lies in the lower part. An alpha above 0 there shows that something was drawn, which a merely
// non-null image would not prove. The application comes first because pixmaps need it.
TEST(SvgIconTest, EveryStatusIconIsDrawn) {
  testing::offscreenApplication();
  const testing::ScopedEnv bundle("KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR);
  Bundle::resetMainBundle();
  for (const char* name : {"icon_1_32", "icon_2_32", "icon_100_32", "icon_100_0_32", "icon_100_1_32",
                           "icon_100_2_32", "icon_100_3_32", "icon_101_32", "icon_114_32"}) {
    // Names the icon in a failure, as the checks are the same for each.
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
