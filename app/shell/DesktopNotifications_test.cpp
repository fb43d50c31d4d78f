// Transient notifications: through a notification service of the test's own on a bus of the
// test's own, and in the notification window where there is no service, no bus, or a refusal;
// the window's close timer and its widgets on the offscreen platform.
#include "DesktopNotifications.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusArgument>
#include <QLabel>
#include <QToolButton>

#include "Bundle.h"
#include "DesktopPostMessageWinController.h"
#include "DesktopPostMessageWindowView.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "testsupport/OffscreenApplication.h"
#include "testsupport/PrivateSessionBus.h"
#include "testsupport/TestNotificationService.h"

namespace kc {
namespace {

// Turns the event loop until the condition holds.
void processEventsUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Close timers that fire when the test says.
struct ManualTimers {
  // The time-out and callback of each message, in the order shown. Fired entries stay in the list,
  // so an index keeps naming the same message.
  std::vector<std::pair<double, std::function<void()>>> pending;
  // The returned function holds this object's address, so the object must outlive the controllers
  // that use it.
  DesktopPostMessageWinController::CloseTimer timer() {
    return [this](double seconds, std::function<void()> close) {
      pending.emplace_back(seconds, std::move(close));
    };
  }
};

// The member order matters: the application exists before any widget, and timers_ comes before
// fallback_, which keeps a function pointing into it. Destruction runs the other way round, so the
// controller goes first.
class DesktopNotificationsTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so the environment variable is already set when the
  // main bundle is reset.
  DesktopNotificationsTest() { Bundle::resetMainBundle(); }
  // Runs before the members are destroyed, while the variable still has the test's value.
  ~DesktopNotificationsTest() override { Bundle::resetMainBundle(); }

  QApplication& app_ = testing::offscreenApplication();
  testing::ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
  testing::PrivateSessionBus bus_;
  ManualTimers timers_;
  DesktopPostMessageWinController fallback_{timers_.timer()};
};

TEST_F(DesktopNotificationsTest, NotifyCarriesTheMessageAndTheTimeOutInMilliseconds) {
  testing::TestNotificationService service;
  QDBusConnection serviceBus = bus_.connect("notification-service");
  ASSERT_TRUE(service.registerOn(serviceBus));
  DesktopNotifications notifications(bus_.connect("client"), fallback_);

  notifications.notify("Kestrum Cloud", "Sync complete", 10.0);
  notifications.notify("Error", "Until dismissed", 0.0);
  notifications.notify("Kestrum Cloud", "<a href=\"x\">a<b & c.txt</a>", 10.0);
  // notify() does not wait for delivery, so the loop turns until the third call has arrived;
  // checking sooner could find too few entries.
  processEventsUntil([&] { return service.calls.size() == 3; });

  const QString icon = Bundle::mainBundle().pathForResource("icon_100_2_32", "svg", "icons");
  ASSERT_FALSE(icon.isEmpty());
  const QString appName = Bundle::mainBundle().localizedString("appTitleTooltipMessage");
  const QVariantList& first = service.calls[0];
  // The first six arguments compare as plain values. The hints at index 6 arrive as a
  // QDBusArgument still to be unpacked, so they are checked by their signature.
  EXPECT_EQ(first.mid(0, 6),
            (QVariantList{appName, 0u, icon, "Kestrum Cloud", "Sync complete", QStringList()}));
  EXPECT_EQ(first.value(6).value<QDBusArgument>().currentSignature(), "a{sv}") << "no hints";
  EXPECT_EQ(first.value(7), 10000);
  EXPECT_EQ(service.calls[1].value(4), "Until dismissed");
  EXPECT_EQ(service.calls[1].value(7), 0) << "0 asks the service to keep it until the user dismisses it";
  EXPECT_EQ(service.calls[2].value(4), "&lt;a href=&quot;x&quot;&gt;a&lt;b &amp; c.txt&lt;/a&gt;")
      << "a file name is shown as written, never read as markup";
  EXPECT_FALSE(fallback_.view().visible);
}

// Covers the three ways to the window: an error reply because nobody owns the service's name, a
// bus that is not connected, and a service that refuses the call.
TEST_F(DesktopNotificationsTest, WithoutTheServiceTheWindowShowsIt) {
  testing::TestNotificationService refusing;
  refusing.refuse = true;
  // Only connected for now. Registering waits until after the loop, because its first case needs
  // the service's name to have no owner on the shared bus.
  QDBusConnection serviceBus = bus_.connect("refusing-service");
  const struct {
    const char* situation;
    QDBusConnection bus;
  } cases[] = {
      {"no service on the bus", bus_.connect("client-without-service")},
      {"no bus", QDBusConnection("not-connected")},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.situation);
    // A window state of its own for each case: `visible` starts as false, so the wait below cannot
    // end on the message of the case before.
    DesktopPostMessageWinController fallback(timers_.timer());
    DesktopNotifications notifications(each.bus, fallback);

    notifications.notify("Error", "Sync failed", 10.0);
    // Without a bus the window is visible already and the wait ends at once; without a service it
    // opens when the error reply is handled.
    processEventsUntil([&] { return fallback.view().visible; });

    EXPECT_EQ(fallback.view().title, "Error");
    EXPECT_EQ(fallback.view().infoText, "Sync failed");
    EXPECT_EQ(fallback.dispTimeout(), 10.0);
  }

  // From here the name has an owner, so the next call reaches a service.
  ASSERT_TRUE(refusing.registerOn(serviceBus));
  DesktopNotifications notifications(bus_.connect("client-refused"), fallback_);
  notifications.notify("Error", "Refused", 0.0);
  processEventsUntil([&] { return fallback_.view().visible; });
  // The one recorded call shows that the window opened because of the refusal, not because the
  // service was absent.
  EXPECT_EQ(refusing.calls.size(), 1);
  EXPECT_EQ(fallback_.view().infoText, "Refused");
}

TEST_F(DesktopNotificationsTest, TheWindowClosesAtItsTimeOutButNeverForATimeOutOfZero) {
  fallback_.showMessage("Kestrum Cloud", "ten seconds", 10.0);
  ASSERT_EQ(timers_.pending.size(), 1u);
  EXPECT_EQ(timers_.pending[0].first, 10.0);
  // Message number 1 is still the latest and its time-out is above 0, so both conditions for
  // closing hold.
  timers_.pending[0].second();
  EXPECT_FALSE(fallback_.view().visible);

  fallback_.showMessage("Error", "until closed", 0.0);
  timers_.pending[1].second();
  EXPECT_TRUE(fallback_.view().visible) << "a time-out of 0 is not closed by its timer";
  fallback_.closeWindow();
  EXPECT_FALSE(fallback_.view().visible);

  // A message shown before another does not close the later one when its timer ends.
  fallback_.showMessage("Kestrum Cloud", "first", 10.0);
  fallback_.showMessage("Kestrum Cloud", "second", 10.0);
  // Entries 0 and 1 belong to the messages above, so 2 is the timer of "first". It carries number
  // 3 while the latest is 4, and is ignored; entry 3 carries 4 and closes the window.
  timers_.pending[2].second();
  EXPECT_TRUE(fallback_.view().visible);
  EXPECT_EQ(fallback_.view().infoText, "second");
  timers_.pending[3].second();
  EXPECT_FALSE(fallback_.view().visible);
}

TEST_F(DesktopNotificationsTest, TheWindowShowsTheMessageFramelessAndItsButtonClosesIt) {
  // The view registers with the controller as it is built, so the changes below reach the widgets
  // directly, without turning the event loop.
  DesktopPostMessageWindowView view(fallback_);
  EXPECT_FALSE(view.isVisible());

  fallback_.showMessage("Kestrum Cloud", "Sync complete", 0.0);

  EXPECT_TRUE(view.isVisible());
  EXPECT_TRUE(view.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(view.titleLabel()->text(), "Kestrum Cloud");
  EXPECT_EQ(view.infoLabel()->text(), "Sync complete");
  // click() emits its signal at once: the controller clears `visible` and its change hides the
  // view before the next line runs.
  view.closeButton()->click();
  EXPECT_FALSE(view.isVisible());
  EXPECT_FALSE(fallback_.view().visible);
}

}  // namespace
}  // namespace kc
