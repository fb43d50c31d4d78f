// Safari's cookie file of the Mac layout (Cookies.binarycookies) read into cookie records
// {"domain", "path", "name", "value", "expires" (ISO 8601)}, in file order.
//
// The file: "cook", the page count and each page's size (big-endian 32-bit), then the pages.
// A page: 0x00000100, its cookie count and each cookie's offset in the page (little-endian),
// then the cookies. A cookie: its size, two words, flags, the offsets (from the cookie's start)
// of its domain, name, path and value (NUL-terminated texts), eight bytes, and its expiry as a
// little-endian double of seconds since 2001-01-01 UTC. An expiry before the year 1 or after
// 9999 is taken as the first or last second of those years.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QByteArray>
#include <QVariantList>
#include <optional>

namespace kc::SafariBinaryCookies {

// nullopt when the bytes are not such a file, a record points outside it or an expiry is not a
// finite number.
std::optional<QVariantList> cookieRecords(const QByteArray& file);

}  // namespace kc::SafariBinaryCookies
