// The first-run note that settings of the account's other kinds of device can be imported from
// the status menu. It only informs: its one button ends it with 1. The view
// (InitImportGuideDialog) installs itself as the session.
//
// Thread safety: main thread only.
#pragma once

#include "DialogController.h"

namespace kc {

class InitImportGuideWinController : public DialogController {
 public:
  int showDialog() { return runSession(); }
  void okButtonAction() { finish(1); }
};

}  // namespace kc
