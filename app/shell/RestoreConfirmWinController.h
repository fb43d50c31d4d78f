// The question before a settings restore: Restore goes on (1), Cancel gives up (0). The view
// (RestoreConfirmDialog) installs itself as the session.
//
// Thread safety: main thread only.
#pragma once

#include "DialogController.h"

namespace kc {

class RestoreConfirmWinController : public DialogController {
 public:
  // Shows the dialog; 1 when the user chose Restore, 0 otherwise.
  int showDialog() { return runSession(); }
  void restoreButtonAction() { finish(1); }
  void cancelButtonAction() { finish(0); }
};

}  // namespace kc
