// The "url_hash" Firefox keeps beside each address in moz_places, which it uses to find places by
// address: a 32-bit golden-ratio hash of the address's first 1500 bytes, with the low 16 bits of
// the same hash of the scheme (the text before a ":" in the first 50 bytes) above it.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace kc {

quint64 firefoxURLHash(const QByteArray& url);

}  // namespace kc
