// The quit signals, raised in the test process itself with the handlers installed, and the end of
// the application's event loop.
#include "QuitRequests.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <csignal>

#include "AppLog.h"
#include "QtTestPrinters.h"
#include "testsupport/ShellTestApplication.h"

namespace kc {
namespace {

class QuitRequestsTest : public ::testing::Test {
 protected:
  static void (*currentHandler(int signal))(int) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action.sa_handler;
  }

  ShellApplication& app_ = testing::shellTestApplication();
};

TEST_F(QuitRequestsTest, EachSignalQuitsFromTheEventLoop) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    int quits = 0;
    QuitRequests requests([&] { ++quits; });
    ASSERT_TRUE(requests.watchSignals());
    AppLog::Capture log;
    ASSERT_EQ(raise(signal), 0);
    EXPECT_EQ(quits, 0);  // not inside the handler
    EXPECT_TRUE(testing::processEventsUntil([&] { return quits == 1; }));
    EXPECT_TRUE(log.contains(QStringLiteral("quit[signal %1]").arg(signal)));
  }
}

TEST_F(QuitRequestsTest, OnlyTheFirstRequestQuits) {
  int quits = 0;
  QuitRequests requests([&] { ++quits; });
  ASSERT_TRUE(requests.watchSignals());
  raise(SIGTERM);
  raise(SIGINT);
  EXPECT_TRUE(testing::processEventsUntil([&] { return quits == 1; }));
  raise(SIGHUP);
  // One more signal, and one more turn of the loop that a second quit would have taken.
  bool turned = false;
  QMetaObject::invokeMethod(
      &app_, [&] { turned = true; }, Qt::QueuedConnection);
  EXPECT_TRUE(testing::processEventsUntil([&] { return turned; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(quits, 1);
}

// However the loop ends (the session manager ends it at the end of the login), the quit runs
// before exec() returns.
TEST_F(QuitRequestsTest, TheEndOfTheEventLoopQuits) {
  int quits = 0;
  QuitRequests requests([&] { ++quits; });
  requests.watchApplication(app_);
  AppLog::Capture log;
  QTimer::singleShot(0, &app_, [] { QCoreApplication::quit(); });

  app_.exec();

  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(log.contains(QStringLiteral("quit[end of the event loop]")));
}

TEST_F(QuitRequestsTest, TheEarlierHandlingComesBackAtTheEnd) {
  const auto before = currentHandler(SIGHUP);
  {
    QuitRequests requests([] {});
    ASSERT_TRUE(requests.watchSignals());
    EXPECT_NE(currentHandler(SIGHUP), before);
  }
  EXPECT_EQ(currentHandler(SIGHUP), before);
  EXPECT_EQ(currentHandler(SIGTERM), SIG_DFL);
}

}  // namespace
}  // namespace kc
