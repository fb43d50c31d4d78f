// The bottom bar's re-test button on two windows of an account of the fake service: its probe and
// storage-server query, what the windows and the status item show after it, and the log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QToolButton>

#include "AppLog.h"
#include "ApplicationActions.h"
#include "Bundle.h"
#include "CloudFileWindowView.h"
#include "NewCloudFileWindow.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "testsupport/CloudFileWindowRig.h"

namespace kc {
namespace {

using fakecloud::AccountFault;

// Two windows in WinManager's list, opened while the application counts itself offline, the first
// with its view; the probe file is served by the fake's account site.
struct OfflineWindows {
  OfflineWindows() {
    rig.state->onlineFlag = false;
    windows[0] = newCloudFileWindow(rig.state, rig.status, ApplicationActions::none());
    windows[1] = rig.open();
    WinManager::sharedInstance().cloudFileWinControllerArray().append(windows[1]);
    rig.settle();
    rig.web().ClearLog();
  }
  ~OfflineWindows() {
    windows[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The first window's button, as the user clicks it.
  QToolButton* button() const {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* view = dynamic_cast<CloudFileWindowView*>(widget);
          view && &view->controller() == windows[0].get())
        return view->onlineStatusButton();
    return nullptr;
  }

  testing::CloudFileWindowRig rig;
  testing::ScopedEnv siteURL{"KESTRUM_INFO_userSiteURL", rig.web().Url()};
  std::shared_ptr<CloudFileWinController> windows[2];
  AppLog::Capture log;
};

TEST(CloudFileWinOnlineStatusTest, AClickWhileOnlineOnlyLogs) {
  OfflineWindows offline;
  offline.rig.state->onlineFlag = true;

  offline.windows[0]->statusBar().onlineStatusButton();
  offline.rig.settle();

  EXPECT_TRUE(offline.log.contains("onlineStatusButton"));
  EXPECT_FALSE(offline.log.contains("onlineFlag:"));
  EXPECT_TRUE(offline.rig.web().Requests().empty());
  EXPECT_TRUE(offline.rig.status->calls().isEmpty());
}

TEST(CloudFileWinOnlineStatusTest, OnlyAnAnsweredProbeAndStorageServersSwitchEveryWindowOnline) {
  const struct {
    const char* name;
    std::string failingCall;
    std::optional<AccountFault> fault;
    bool online;
  } cases[] = {
      {"answered", "", std::nullopt, true},
      {"probe dropped", "/netcheck.txt", AccountFault::Drop(), false},
      {"storage servers refused", "getStorageServerInfo", AccountFault::Status(500), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OfflineWindows offline;
    if (c.fault) offline.rig.web().FailNext(c.failingCall, *c.fault);
    CloudFileWinController& clicked = *offline.windows[0];
    QToolButton* button = offline.button();
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled());

    button->click();
    EXPECT_FALSE(button->isEnabled()) << "while the test runs";
    clicked.statusBar().onlineStatusButton();  // a click that came meanwhile asks nothing
    offline.rig.settle();

    EXPECT_EQ(offline.rig.web().CountOf("/netcheck.txt"), 1u);
    EXPECT_EQ(offline.rig.web().CountOf("getStorageServerInfo"), 1u);
    EXPECT_EQ(bool(offline.rig.state->onlineFlag), c.online);
    for (const auto& window : offline.windows) {
      EXPECT_EQ(window->display().onlineText,
                Bundle::mainBundle().localizedString(c.online ? "online" : "offline"));
      EXPECT_EQ(window->display().onlineStatusButtonVisible, !c.online);
    }
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(offline.rig.status->calls(), QStringList({"updateMenuTooltip", "updateMenuIcon"}));
    EXPECT_TRUE(offline.log.contains("onlineFlag:NO"));
    EXPECT_EQ(offline.log.contains("onlineFlag:YES"), c.online);
  }
}

}  // namespace
}  // namespace kc
