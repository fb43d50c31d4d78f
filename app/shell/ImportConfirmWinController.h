// The question before a settings import: Import goes on (1), Cancel gives up (0). The view
// (ImportConfirmDialog) installs itself as the session.
//
// Thread safety: main thread only.
#pragma once

#include "DialogController.h"

namespace kc {

class ImportConfirmWinController : public DialogController {
 public:
  // Shows the dialog; 1 when the user chose Import, 0 otherwise.
  int showDialog() { return runSession(); }
  void importButtonAction() { finish(1); }
  void cancelButtonAction() { finish(0); }
};

}  // namespace kc
