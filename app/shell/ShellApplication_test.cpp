// An exception escaping an event handler, caught by the application object with the process exit
// recorded by a hook.
#include "ShellApplication.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <stdexcept>

#include "AppLog.h"
#include "ProcessExit.h"
#include "QtTestPrinters.h"
#include "testsupport/ShellTestApplication.h"

namespace kc {
namespace {

class ThrowingObject : public QObject {
 public:
  explicit ThrowingObject(std::function<void()> thrower) : thrower_(std::move(thrower)) {
    setObjectName("thrower");
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) thrower_();
    return QObject::event(event);
  }

 private:
  std::function<void()> thrower_;
};

TEST(ShellApplicationTest, AnEscapingExceptionIsLoggedWithABacktraceAndEndsTheProcess) {
  ShellApplication& app = testing::shellTestApplication();
  EXPECT_FALSE(app.quitOnLastWindowClosed());

  const struct {
    const char* name;
    std::function<void()> thrower;
    QString logged;
  } cases[] = {
      {"std::exception", [] { throw std::runtime_error("disk on fire"); }, "[disk on fire]"},
      {"anything else", [] { throw 42; }, "[not a std::exception]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> exits;
    ProcessExit::setHook([&](int status) { exits.push_back(status); });
    AppLog::Capture log;
    ThrowingObject receiver(c.thrower);
    QEvent event(QEvent::User);

    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &event));

    ProcessExit::setHook({});
    EXPECT_EQ(exits, std::vector<int>{ShellApplication::kExceptionExitStatus});
    EXPECT_TRUE(log.contains("Failed:exception from an event handler" + c.logged));
    EXPECT_TRUE(log.contains("[receiver=QObject \"thrower\"][event=1000]"));
    EXPECT_TRUE(log.contains("backtrace #0 "));
  }
}

}  // namespace
}  // namespace kc
