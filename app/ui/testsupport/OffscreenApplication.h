// The QApplication that widget tests need before their first widget, on the offscreen platform
// unless the environment names another. Made once per test program and never destroyed: the
// input devices QTest clicks and types with must not outlive it.
//
// Thread safety: call it on the test's main thread, which becomes the application's.
#pragma once

#include <QApplication>

namespace kc::testing {

inline QApplication& offscreenApplication() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "kc_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = new QApplication(argc, argv);
  return *app;
}

}  // namespace kc::testing
