// Decoding of IMAP mailbox names in modified UTF-7 (RFC 3501, 5.1.3): "&" starts a shifted run
// of modified base64 ("," for "/") holding UTF-16 big-endian, "-" ends it, and "&-" is a literal
// "&". A run missing its closing "-" at the end of the text is accepted; nothing checks for
// minimal encoding. Characters outside a run are kept as they are.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QString>

namespace kc::ModifiedUTF7 {

// The decoded text; a text without "&" comes back unchanged. Throws KCException "incorrect
// form" for a text ending in "&" and for a run whose length leaves 1 modulo 4 (no whole byte).
// An odd trailing byte of a run is dropped and invalid UTF-16 becomes U+FFFD.
QString modifiedUTF7Decode(const QString& text);

}  // namespace kc::ModifiedUTF7
