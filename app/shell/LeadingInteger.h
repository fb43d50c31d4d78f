// The integer a text begins with, as the preference fields read what the user typed: leading
// blanks skipped, an optional sign, then the digits up to the first other character ("24abc" is
// 24); a text that begins with no number is 0, and a number beyond int's range is its nearest
// limit.
//
// Thread safety: a pure function; any thread.
#pragma once

#include <QString>

namespace kc {

int leadingInteger(const QString& text);

}  // namespace kc
