// The application's alerts: a QMessageBox for each AlertRequest, its texts looked up in the
// bundle's string table by key. The window title is the title text, the body the message text
// with its %1, %2, ... filled from the request's arguments, always shown as plain text. The icon is the
// request's (warning, critical, information or question). The default button is the box's default and answers
// 1, the alternate button answers 0, the other button answers -1. Escape and the close box press the button
// the request names, else the alternate one (see AlertRequest::escapeButton).
//
// Thread safety: runModal may be called from any thread; the box always runs on the main thread
// (through Dispatch's main queue) and a caller on another thread waits for the answer.
#pragma once

#include "Alerts.h"

namespace kc {

class QtAlerts : public Alerts {
 public:
  int runModal(const AlertRequest& request) override;
};

}  // namespace kc
