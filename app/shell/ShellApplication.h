// The application object of the program. The shell lives in the status bar, so closing its last
// window does not quit it. Making it installs the log of uncaught exceptions: an exception that an
// event handler lets escape is logged with its what() and a backtrace of where it was thrown, and
// ends the process with a non-zero status (UncaughtExceptions.h).
//
// Thread safety: as QApplication.
#pragma once

#include <QApplication>

namespace kc {

class ShellApplication : public QApplication {
 public:
  ShellApplication(int& argc, char** argv);
};

}  // namespace kc
