// The default end of the process, in a child process that the death test forks.
#include "ProcessExit.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "AppLog.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace kc {
namespace {

constexpr int kStatus = 3;
// What the process ends with when the destructors of static objects run.
constexpr int kDestructorStatus = 99;

// A process-wide object whose destructor, like a shared manager's waiting for its worker, must
// not run at the end of the process.
struct StaticSentinel {
  ~StaticSentinel() { std::_Exit(kDestructorStatus); }
};

TEST(ProcessExitDeathTest, TheDefaultWritesWhatIsPendingAndSkipsStaticDestructors) {
  testing::TempHome home;
  EXPECT_EXIT(
      {
        static StaticSentinel sentinel;
        UserDefaults::standardUserDefaults().setObject(QStringLiteral("kept"), QStringLiteral("kept"));
        const AppLog::Batch batch;  // holds the line back until it ends, which it never does
        KC_LOG("", "last line before the end");
        ProcessExit::exitProcess(kStatus);
      },
      ::testing::ExitedWithCode(kStatus), "last line before the end");

  EXPECT_EQ(UserDefaults(UserDefaults::standardFilePath()).stringForKey(QStringLiteral("kept")),
            QStringLiteral("kept"));
}

}  // namespace
}  // namespace kc
