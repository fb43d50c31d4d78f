// A cloud file window's commands right after an outage, on an account of the fake service: the
// application still counts itself offline, but the service is back. Each command has the
// connection checked (the real probe and storage-server query against the fake, on Dispatch's
// pool) and goes on without the offline alert; while the service stays away it is refused after
// the check. The search field shows its hint whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStyleOptionFrame>

#include "Alerts.h"
#include "ApplicationActions.h"
#include "CloudFileWindowView.h"
#include "ConnectivityCheck.h"
#include "Dispatch.h"
#include "NewCloudFileWindow.h"
#include "OnlineGuard.h"
#include "QtTestPrinters.h"
#include "SyncManager.h"
#include "TestEnvironment.h"
#include "testsupport/CloudFileWindowTest.h"

namespace kc {
namespace {

using fakecloud::AccountFault;

// The window at /Documents (which holds the folder Sub), with the application's recheck installed
// as the network timer does it: the connectivity check on the pool, the online state stored, the
// answer on the main queue.
class CloudFileWinOnlineRecheckTest : public testing::CloudFileWindowTest {
 protected:
  CloudFileWinOnlineRecheckTest() {
    setOfflineRecheck([state = state](OnlineAnswer answered) {
      Dispatch::async([state, answered = std::move(answered)] {
        const bool online = IsOnline();
        state->onlineFlag = online;
        Dispatch::mainAsync([answered, online] { answered(online); });
      });
    });
    cloud.putFolder("/Documents/Sub");
    open();
    rig.clickSidebar(*window, "/Documents");
    rig.web().ClearLog();
  }
  ~CloudFileWinOnlineRecheckTest() override {
    setOfflineRecheck({});
    Dispatch::waitForGlobalQueue();
  }
  std::size_t probes() { return rig.web().CountOf("/netcheck.txt"); }

  testing::ScopedEnv siteURL_{"KESTRUM_INFO_userSiteURL", rig.web().Url()};
};

TEST_F(CloudFileWinOnlineRecheckTest, AfterAnOutageEachCommandGoesOnOnceTheCheckFindsTheService) {
  struct Case {
    const char* name;
    QString shownBefore;
    std::function<void()> act;
    QString shownAfter;
  };
  const Case cases[] = {
      {"address bar", "/Documents", [&] { window->navigation().addressTextFieldAction("/Music"); }, "/Music"},
      {"search", "/Documents", [&] { window->navigation().searchFieldAction("x"); }, "Search:/Documents"},
      {"sidebar selection", "/Documents", [&] { rig.clickSidebar(*window, "/Photos"); }, "/Photos"},
      {"Up", "/Documents/Sub", [&] { window->navigation().parentButtonAction(); }, "/Documents"},
      {"Back", "/Music", [&] { window->navigation().prevButtonAction(); }, "/Documents"},
      {"reload", "/Documents", [&] { window->reloadMenuAction(); }, "/Documents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->navigation().addressTextFieldAction("/Documents");
    window->navigation().addressTextFieldAction(c.shownBefore);
    rig.settle();
    ASSERT_EQ(shownPath(), c.shownBefore);
    const std::size_t before = probes();

    state->onlineFlag = false;
    c.act();
    rig.settle();

    EXPECT_EQ(probes(), before + 1) << "the connection was checked";
    EXPECT_TRUE(state->onlineFlag);
    EXPECT_EQ(shownPath(), c.shownAfter);
    EXPECT_TRUE(cloud.alerts().shown().empty()) << rig.alertMessages().join(", ").toStdString();
  }
  EXPECT_FALSE(log.contains("[M-99998]offline"));
}

// The sync button: the question, then the sync starts.
TEST_F(CloudFileWinOnlineRecheckTest, AfterAnOutageTheSyncButtonStartsASync) {
  state->onlineFlag = false;
  window->statusBar().stopResumeSyncButtonAction();
  EXPECT_TRUE(cloud.alerts().shown().empty()) << "not before the check answered";
  rig.settle();
  EXPECT_EQ(probes(), 1u);
  ASSERT_EQ(rig.alertMessages(), QStringList{"syncConfirmMessage"});
  EXPECT_EQ(cloud.alerts().shown().back().icon, AlertIcon::Question);
  EXPECT_TRUE(log.contains("[sync start]"));
  while (SyncManager::sharedInstance().isRunning()) rig.settle();
  EXPECT_FALSE(log.contains("[M-99998]offline"));
}

// The service stays away: the same commands are refused once the check says so, and nothing moves.
TEST_F(CloudFileWinOnlineRecheckTest, WhileTheServiceStaysAwayEachCommandIsRefusedAfterTheCheck) {
  rig.web().FailNext("/netcheck.txt", AccountFault::Drop(), 100);
  state->onlineFlag = false;
  const std::function<void()> commands[] = {
      [&] { window->navigation().addressTextFieldAction("/Music"); },
      [&] { window->navigation().searchFieldAction("x"); },
      [&] { rig.clickSidebar(*window, "/Photos"); },
      [&] { window->statusBar().stopResumeSyncButtonAction(); },
  };
  std::size_t refusals = 0;
  for (const auto& command : commands) {
    command();
    rig.settle();
    EXPECT_EQ(cloud.alerts().shown().size(), ++refusals);
    EXPECT_EQ(rig.alertMessages().last(), "offlineErrorMessage");
    EXPECT_EQ(shownPath(), "/Documents");
  }
  EXPECT_EQ(probes(), refusals);
  EXPECT_FALSE(state->onlineFlag);
  EXPECT_FALSE(SyncManager::sharedInstance().isRunning());
}

// The search field's hint, "Search in" and the location's name, is read whole, however long the
// root's display name.
TEST_F(CloudFileWinOnlineRecheckTest, TheSearchFieldShowsItsHintWhole) {
  const std::shared_ptr<CloudFileWinController> shown = newCloudFileWindow(state, status, application);
  rig.settle();
  CloudFileWindowView* view = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* candidate = dynamic_cast<CloudFileWindowView*>(widget);
        candidate && &candidate->controller() == shown.get())
      view = candidate;
  ASSERT_NE(view, nullptr);
  for (const char* root : {"/Documents", "/CameraUpload", "/UserFolder", "/Quillbox"}) {
    SCOPED_TRACE(root);
    rig.clickSidebar(*shown, root);
    QApplication::processEvents();
    QLineEdit& field = *view->searchField();
    const QString hint = field.placeholderText();
    ASSERT_TRUE(hint.contains(shown->parentFileItem()->name()));
    // Where the field draws its text, less the clear button's room (a 16-point icon in a 22-point
    // button with a 4-point margin) and the field's own 2-point margins.
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.lineWidth = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field);
    const QRect contents = field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
    const int room = contents.width() - field.textMargins().left() - field.textMargins().right() - 26 - 4;
    EXPECT_EQ(field.fontMetrics().elidedText(hint, Qt::ElideRight, room), hint)
        << hint.toStdString() << " in " << room;
  }
  view->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace kc
