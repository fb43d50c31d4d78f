// Tables of HTML character entities: each entity text with the UTF-16 code unit it stands for,
// sorted by code unit so that escaping can search them by halves.
#pragma once

#include <cstddef>

struct HTMLEscapeMap {
  const char* escapeSequence;
  char16_t uchar;
};

// The 32 entities HTML 4 lists for markup and typography, with "&apos;": 33 entries.
extern const HTMLEscapeMap gAsciiHTMLEscapeMap[];
extern const size_t gAsciiHTMLEscapeMapSize;  // in bytes
// The 252 character entities of HTML 4.01 with "&apos;": 253 entries.
extern const HTMLEscapeMap gUnicodeHTMLEscapeMap[];
extern const size_t gUnicodeHTMLEscapeMapSize;  // in bytes
