// The integer a text begins with, as the system reads a number the user typed or a preference
// stored as text: leading blanks skipped, an optional sign, then ASCII digits up to the first other
// character ("100abc" -> 100); 0 when no digit follows; a number beyond the range gives the nearest
// bound.
//
// Thread safety: a pure function; any thread.
#pragma once

#include <QString>

namespace kc {

qint64 leadingInteger(const QString& text);

}  // namespace kc
