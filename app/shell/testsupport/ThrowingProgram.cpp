// A program for the test of an exception that escapes an event handler: it makes the program's
// application object, and on the event loop's first turn an event handler throws a
// std::runtime_error("disk on fire"), or with the argument "int" the int 42. Built with its symbols
// exported, so that the backtrace names throwFromEventHandler.
//
// Thread safety: one thread.
#include <QTimer>
#include <stdexcept>
#include <string_view>

#include "ShellApplication.h"

// Not inlined, so that its frame is on the stack where the exception is thrown.
[[gnu::noinline]] void throwFromEventHandler(bool standard) {
  if (standard) throw std::runtime_error("disk on fire");
  throw 42;
}

int main(int argc, char** argv) {
  const bool standard = argc < 2 || std::string_view(argv[1]) != "int";
  kc::ShellApplication app(argc, argv);
  QTimer::singleShot(0, &app, [standard] { throwFromEventHandler(standard); });
  return app.exec();
}
