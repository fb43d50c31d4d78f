// What a failed call of the Morvane client library means, in words the user reads in alerts,
// result rows and Sync Status: "<what happened> (<which code> <code>)". The words come from the
// failure's kind and code; the library's own message (the script's position, its line, the
// service's reason phrase) is for the log, never for the user, except the words in which a check
// of our protocol scripts says what it refused (after "VALIDATION_ERROR"). A code without words
// of its own reads as a refusal of the service, a failed connection or a failure of the client by
// its kind; the number always follows the words, so that support can still tell the codes apart.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QString>

namespace kc {

// `type` is the library's kind of failure (1 local, 2 socket, 3 HTTP status, 4 validation,
// 5 cancelled, 999 other), `code` its code (the HTTP status, the socket code, else 0) and `reason`
// the library's message.
QString morvaneFailureText(long type, long code, const QString& reason);

}  // namespace kc
