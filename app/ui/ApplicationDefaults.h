// The defaults that answer while the user has stored none: the shell's (the agreement, the first
// restore, the desktop messages, the backup) and the cloud file windows' (the toolbar, the
// address bar, the preview, the file view's tab).
//
// Thread safety: as UserDefaults; call once at start-up, before the first window is made.
#pragma once

namespace kc {

void registerApplicationDefaults();

}  // namespace kc
