#include "ShellApplication.h"

#include <execinfo.h>

#include <QEvent>
#include <cstdlib>
#include <exception>

#include "AppLog.h"
#include "ProcessExit.h"

namespace kc {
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

void endForException(const char* what, QObject* receiver, QEvent* event) {
  KC_LOG("", "Failed:exception from an event handler[%s][receiver=%s \"%s\"][event=%d]", what,
         receiver ? receiver->metaObject()->className() : "none",
         receiver ? qUtf8Printable(receiver->objectName()) : "", event ? int(event->type()) : 0);
  logBacktrace();
  ProcessExit::exitProcess(ShellApplication::kExceptionExitStatus);
}

}  // namespace

ShellApplication::ShellApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setQuitOnLastWindowClosed(false);
}

bool ShellApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& exception) {
    endForException(exception.what(), receiver, event);
  } catch (...) {
    endForException("not a std::exception", receiver, event);
  }
  return false;
}

}  // namespace kc
