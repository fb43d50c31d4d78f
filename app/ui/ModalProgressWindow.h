// The window a modal run (ModalRun.h) shows while its work runs: the browser's transfer progress
// window, the restore's progress window. The run puts it up with a handler for the user's
// confirmed Stop or Cancel, and takes it down at its end; one run at a time holds a window.
//
// Thread safety: main thread only.
#pragma once

#include <functional>

namespace kc {

class ModalProgressWindow {
 public:
  virtual ~ModalProgressWindow() = default;

  // True while a run shows the window.
  virtual bool modalRunShown() const = 0;
  // Shows the window; `onCancel` runs at the first confirmed Stop or Cancel of this run.
  virtual void showModalRun(std::function<void()> onCancel) = 0;
  // Takes the window down; a Stop or Cancel after it reports nothing.
  virtual void hideModalRun() = 0;
};

}  // namespace kc
