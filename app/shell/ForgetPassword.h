// Forgets the stored password (StoredPassword.h) when the user logs out or no longer wants it
// saved. Where the keyring keeps it (locked, or not answering) it logs so and tells the user with
// "errorDialogTitle" / "removePasswordFailMessage" / "ok": the password is not used to log in by
// itself, and is removed when the keyring answers again. A removal already pending (StoredPassword.h)
// was told when it began and is only logged.
//
// Thread safety: main thread only (the alert is modal).
#pragma once

namespace kc {

void forgetStoredPassword();

}  // namespace kc
