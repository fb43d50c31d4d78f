// Turning text into HTML-safe text and back, one UTF-16 code unit at a time.
#pragma once

#include <QString>
#include <cstddef>

#include "html/HTMLEscapeMap.h"

namespace GTMNSStringHTMLAdditions {

// Each character of the short table (", &, ', <, >, typographic quotes, dashes and spaces, the
// euro sign...) replaced by its entity; every other character, ASCII or not, unchanged.
QString gtm_stringByEscapingForHTML(const QString& string);
// Each character of the full HTML 4.01 table replaced by its entity, and every other code unit of
// 128 or more by "&#<decimal>;": the result is pure ASCII (a character outside the Basic
// Multilingual Plane becomes two references, one per surrogate).
QString gtm_stringByEscapingForAsciiHTML(const QString& string);
// Named entities of the full table and numeric references ("&#60;", "&#x3C;") of values 1 to
// 65534 replaced by their characters; anything else is left as it stands.
QString gtm_stringByUnescapingFromHTML(const QString& string);
// The escaping routine: `ofSize` is the table's size in bytes; with `escapingUnicode` code units
// of 128 or more that the table lacks become numeric references.
QString gtm_stringByEscapingHTMLUsingTable(const QString& string, const HTMLEscapeMap* table, size_t ofSize,
                                           bool escapingUnicode);

}  // namespace GTMNSStringHTMLAdditions
