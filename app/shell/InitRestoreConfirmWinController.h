// The first-run offer to restore settings from a backup of a Mac of the account: OK accepts the
// offer, cancel declines it. The view (InitRestoreConfirmDialog) installs itself as the session.
//
// Thread safety: main thread only.
#pragma once

#include "DialogController.h"

namespace kc {

class InitRestoreConfirmWinController : public DialogController {
 public:
  // Shows the dialog; 1 when the user accepted the restore, 0 otherwise.
  int showDialog() { return runSession(); }
  void okButtonAction() { finish(1); }
  void cancelButtonAction() { finish(0); }
};

}  // namespace kc
