#include "UncaughtExceptions.h"

#include <execinfo.h>

#include <QString>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "AppLog.h"
#include "ProcessExit.h"

namespace kc::UncaughtExceptions {
namespace {

constexpr int kMaxFrames = 64;

void logBacktrace() {
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  char** symbols = backtrace_symbols(frames, count);
  if (!symbols) {
    KC_LOG("", "Failed:backtrace_symbols");
    return;
  }
  for (int i = 0; i < count; ++i) KC_LOG("", "backtrace #%d %s", i, symbols[i]);
  std::free(symbols);
}

QString describe(const std::exception_ptr& exception) {
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& caught) {
    return QString::fromUtf8(caught.what());
  } catch (...) {
    return QStringLiteral("not a std::exception");
  }
}

[[noreturn]] void logAndEnd() {
  // Logging that fails here would come back into the handler: end without another word.
  thread_local bool entered = false;
  if (entered) std::abort();
  entered = true;
  // A second thread waits here for the first to end the process.
  static std::mutex ending;
  ending.lock();

  if (const std::exception_ptr exception = std::current_exception())
    KC_LOG("", "Failed:uncaught exception[%s]", qUtf8Printable(describe(exception)));
  else
    KC_LOG("", "Failed:terminate without an exception");
  logBacktrace();
  ProcessExit::exitProcess(kExitStatus);
  // A test's exit hook cannot resume a program that is terminating.
  std::_Exit(kExitStatus);
}

}  // namespace

void install() { std::set_terminate(logAndEnd); }

}  // namespace kc::UncaughtExceptions
