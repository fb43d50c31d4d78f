// The application object of the program. The shell lives in the status bar, so closing its last
// window does not quit it. A C++ exception that an event handler lets escape must not unwind
// through the event loop, which is not written for it: notify catches it, logs its what() with
// the receiver, the event and a backtrace of where the event was delivered, and ends the process
// with status 1 through ProcessExit (a test's exit hook lets notify return false instead).
//
// Thread safety: as QApplication.
#pragma once

#include <QApplication>

namespace kc {

class ShellApplication : public QApplication {
 public:
  static constexpr int kExceptionExitStatus = 1;

  ShellApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace kc
