// A small dialog of the shell as the modal session its controller runs: run() shows it with
// exec() and returns the code that stop() ended it with. Outside run(), stop() does nothing. A
// subclass lays out the widgets and sends the close box (reject()) to its controller, which keeps
// the dialog open by not stopping it.
//
// Thread safety: main thread only.
#pragma once

#include <QDialog>

#include "ModalSession.h"

namespace kc {

class ModalDialog : public QDialog, public ModalSession {
 public:
  explicit ModalDialog(QWidget* parent = nullptr);

  int run() override;
  void stop(int code) override;
  bool isRunning() const { return running_; }

 private:
  bool running_ = false;
};

}  // namespace kc
