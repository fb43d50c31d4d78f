// The status windows' views as the program makes them: each follows its controller while it
// lives, and the controllers go on without them afterwards.
#include "ShellWindowViews.h"

#include <gtest/gtest.h>

#include "Bundle.h"
#include "DesktopMessageWindowView.h"
#include "ProgressWindowView.h"
#include "QtTestPrinters.h"
#include "SyncStatusWindowView.h"
#include "TestEnvironment.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

TEST(ShellWindowViewsTest, EachViewFollowsItsControllerWhileItLives) {
  testing::ScopedEnv bundle("KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR);
  testing::offscreenApplication();
  SyncStatusWinController syncStatus;
  ProgressWinController progress;
  DesktopMessageWinController desktopMessage([](auto, auto) {});
  {
    ShellWindowViews views(syncStatus, progress, desktopMessage);
    syncStatus.showWindow();
    progress.beginRun({});
    desktopMessage.showDesktopMessage({{"sentence", "Hello"}, {"unreadMsgCount", 1}});
    EXPECT_TRUE(views.syncStatus().isVisible());
    EXPECT_TRUE(views.progress().isVisible());
    EXPECT_TRUE(views.desktopMessage().isVisible());
    EXPECT_TRUE(views.desktopMessage().browser()->toPlainText().contains("Hello"));
  }
  syncStatus.changeState(1);
  progress.endRun();
  desktopMessage.closeDesktopMessage();
  Bundle::resetMainBundle();
}

}  // namespace
}  // namespace kc
