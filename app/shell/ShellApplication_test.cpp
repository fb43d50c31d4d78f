// An exception escaping an event handler of the program's application object, in a child program:
// the process ends with the exception's status, its log names the exception and the backtrace
// shows the function that threw it.
#include "ShellApplication.h"

#include <gtest/gtest.h>

#include <string>

#include "ChildProgram.h"
#include "UncaughtExceptions.h"
#include "testsupport/ShellTestApplication.h"

namespace kc {
namespace {

// The lines of the program's log that hold the text.
std::string linesWith(const std::string& log, const std::string& text) {
  std::string found;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (line.find(text) != std::string::npos) found += line + '\n';
    start = end + 1;
  }
  return found;
}

TEST(ShellApplicationTest, ClosingTheLastWindowDoesNotQuit) {
  EXPECT_FALSE(testing::shellTestApplication().quitOnLastWindowClosed());
}

TEST(ShellApplicationTest, AnEscapingExceptionIsLoggedWhereItWasThrownAndEndsTheProcess) {
  const struct {
    const char* argument;
    const char* logged;
  } cases[] = {
      {"std", "[]Failed:uncaught exception[disk on fire]"},
      {"int", "[]Failed:uncaught exception[not a std::exception]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    testing::ChildProgram program(KC_THROWING_PROGRAM, {c.argument});
    ASSERT_TRUE(program.started());

    EXPECT_EQ(program.WaitExit(), UncaughtExceptions::kExitStatus) << program.Error();
    const std::string& log = program.Error();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    // The thrower's frame is still on the stack when the handler runs: nothing unwound it.
    EXPECT_NE(linesWith(log, "backtrace #").find("throwFromEventHandler"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace kc
