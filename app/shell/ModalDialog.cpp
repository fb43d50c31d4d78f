/*
 * Brackets exec() with a flag, so that stop() reaches done() only while run() waits.
 */
#include "ModalDialog.h"

namespace kc {

ModalDialog::ModalDialog(QWidget* parent) : QDialog(parent) { setModal(true); }

int ModalDialog::run() {
  running_ = true;
  const int code = exec();
  running_ = false;
  return code;
}

void ModalDialog::stop(int code) {
  if (running_) done(code);
}

}  // namespace kc
