// What the controllers of the shell's small dialogs share: the modal session their view installs,
// running it, and ending it with a code (1 the confirming button, 0 cancel). Without a session
// (no view was made) a dialog cannot be shown: showing it logs that and answers 0.
//
// Thread safety: main thread only.
#pragma once

#include "ModalSession.h"

namespace kc {

class DialogController {
 public:
  virtual ~DialogController() = default;

  // The view's session; null removes it.
  void setSession(ModalSession* session) { session_ = session; }
  ModalSession* session() const { return session_; }

 protected:
  // Runs the dialog and returns the code it ended with; 0 without a session.
  int runSession();
  // Ends the running dialog with the code.
  void finish(int code);

 private:
  ModalSession* session_ = nullptr;
};

}  // namespace kc
