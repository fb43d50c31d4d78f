/*
 * Reads the text once from left to right, clamping the value at every digit, so that a long run of
 * digits cannot overflow.
 */
#include "LeadingInteger.h"

#include <limits>

namespace kc {

int leadingInteger(const QString& text) {
  qsizetype at = 0;
  while (at < text.size() && text[at].isSpace()) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
  qint64 value = 0;
  // One more than int's maximum, 2147483648, so that int's minimum still fits before the sign is
  // applied.
  constexpr qint64 kLimit = qint64(std::numeric_limits<int>::max()) + 1;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
    value = std::min(kLimit, value * 10 + (text[at].unicode() - u'0'));
  if (negative) return int(std::max(-value, qint64(std::numeric_limits<int>::min())));
  return int(std::min(value, qint64(std::numeric_limits<int>::max())));
}

}  // namespace kc
