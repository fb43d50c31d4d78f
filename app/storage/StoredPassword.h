// The account password kept for the automatic login. It lives in the desktop's secret service
// (SecretService.h) whenever one answers. Only when none does is it kept in the user defaults
// under "password", encrypted with the settings cipher (Crypt.h), whose key anyone who reads
// the settings file can recover; a password found there moves to the secret service as soon as
// one answers.
//
// A removal that the secret service does not confirm (the keyring is locked, or no service
// answers) while the password may be kept there is remembered in the user defaults: from then on
// the password is not given out, and each look-up tries the removal again, until it succeeds or
// a new password is kept. So a password the user chose to forget never logs in by itself.
//
// Thread safety: callable from any thread; each call blocks while the secret service answers.
#pragma once

#include <QString>
#include <optional>

namespace kc::StoredPassword {

// The stored password; nullopt when none is stored. One still in the user defaults is moved to
// the secret service when it answers, and is the one returned: it was stored last.
std::optional<QString> password();
// Keeps the password: in the secret service (and then no longer in the user defaults), else in
// the user defaults. False when neither could keep it.
bool setPassword(const QString& password);
// Forgets the password in both places. False when the secret service may still hold it: the
// removal is then pending as above, and the caller tells the user.
bool removePassword();
// True while a removal is pending as above.
bool removalPending();

}  // namespace kc::StoredPassword
