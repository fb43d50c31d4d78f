// The end of the process on an unrecoverable failure: the alert "errorDialogTitle" /
// "fatalErrorMessage" with the one button "ok", shown on the main thread, then the end of the
// process with status -1 (ProcessExit), also on the main thread. The caller returns right after,
// in case a test's exit hook lets the call come back.
//
// Thread safety: any thread. From another thread the call waits until the main thread has shown
// the alert and the user has answered it, so the caller must not hold what the main thread needs.
#pragma once

namespace kc::FatalAlert {

void showAndExit();

}  // namespace kc::FatalAlert
