// A small dialog's modal loop as its controller sees it. The controller calls run() to show the
// dialog and wait; one of its button actions calls stop(code), and run() then returns that code
// (1 the confirming button, 0 cancel) with the dialog ordered out. The application's session is
// the dialog's QDialog run with exec(); tests hand the controller a session that presses its
// buttons from a script instead.
//
// Thread safety: main thread only.
#pragma once

namespace kc {

class ModalSession {
 public:
  virtual ~ModalSession() = default;
  // Shows the dialog and returns the code that stop() was given.
  virtual int run() = 0;
  // Ends the running loop with the code; outside run() it does nothing.
  virtual void stop(int code) = 0;
};

}  // namespace kc
