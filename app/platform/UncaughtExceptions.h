// What happens to a C++ exception that nothing catches, on any thread: the process ends through
// the terminate handler that install() sets, which logs the exception's what() (or that it is not
// a std::exception, or that there was none) and a backtrace, and ends the process with
// kExitStatus through ProcessExit.
//
// Nothing on the way may catch the exception for the backtrace to be useful: when no handler is
// found, the C++ runtime calls the terminate handler at the throw point, with the thrower's frame
// still on the stack. Hence the event loop's notify is left alone and main does not catch.
//
// Thread safety: install() from the main thread before the event loop runs; the handler itself
// may run on any thread, and the first thread to enter it ends the process.
#pragma once

namespace kc::UncaughtExceptions {

inline constexpr int kExitStatus = 1;

void install();

}  // namespace kc::UncaughtExceptions
