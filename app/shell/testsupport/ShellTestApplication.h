// The application object of the tests of the program's own parts: one ShellApplication on the
// offscreen platform for the whole test program, made before any widget or socket notifier, and a
// way to turn its event loop until something has happened.
//
// Thread safety: the test's main thread only, which becomes the application's.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

#include "ShellApplication.h"

namespace kc::testing {

inline ShellApplication& shellTestApplication() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "kc_ui_program_tests";
  static char* argv[] = {name, nullptr};
  static ShellApplication application(argc, argv);
  return application;
}

// Turns the event loop until `done` holds; false when it still does not after a generous bound
// (a hung test fails instead of blocking the run).
inline bool processEventsUntil(const std::function<bool()>& done) {
  QDeadlineTimer bound(30000);
  while (!done()) {
    if (bound.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

}  // namespace kc::testing
