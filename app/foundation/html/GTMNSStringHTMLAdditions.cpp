/*
 * Escaping walks the string once, looks each code unit up in a table sorted by code unit, and
 * copies the unchanged runs between replacements in one piece. The two public escapers differ only
 * in the table they pass and in whether other non-ASCII units become numbers. Unescaping works on
 * a copy from the last ampersand to the first and lets resolve() decide whether a piece is a
 * reference.
 */
#include "html/GTMNSStringHTMLAdditions.h"

#include <algorithm>
#include <optional>

namespace GTMNSStringHTMLAdditions {
namespace {

// "&lt;" and "&#1;" have 4 characters, "&thetasym;" has 10. The upper limit also leaves
// parseDigits() at most seven decimal or six hexadecimal digits, which cannot overflow its
// unsigned value.
constexpr qsizetype kShortestCandidate = 4;
constexpr qsizetype kLongestCandidate = 10;

// The value of the digits, when they are all digits of the base and there is at least one.
std::optional<unsigned> parseDigits(QStringView digits, int base) {
  if (digits.isEmpty()) return std::nullopt;
  unsigned value = 0;
  for (QChar c : digits) {
    // isDigit() also accepts digits of other scripts; the test for less than 128 keeps those out,
    // as subtracting '0' would give a wrong value.
    const int digit = c.isDigit() && c.unicode() < 128                         ? c.unicode() - '0'
                      : base == 16 && c.unicode() >= 'a' && c.unicode() <= 'f' ? c.unicode() - 'a' + 10
                      : base == 16 && c.unicode() >= 'A' && c.unicode() <= 'F' ? c.unicode() - 'A' + 10
                                                                               : -1;
    if (digit < 0) return std::nullopt;
    value = value * unsigned(base) + unsigned(digit);
  }
  return value;
}

// The character an entity or numeric reference from "&" to ";" stands for.
std::optional<QChar> resolve(QStringView candidate) {
  if (candidate.startsWith(u"&#")) {
    const bool hex = candidate.size() > 2 && (candidate[2] == u'x' || candidate[2] == u'X');
    // Drops "&#" or "&#x" in front and the semicolon behind. "&#x;" leaves no digits, which
    // parseDigits() refuses.
    const std::optional<unsigned> value = parseDigits(candidate.mid(hex ? 3 : 2).chopped(1), hex ? 16 : 10);
    if (value && *value >= 1 && *value <= 65534) return QChar(char16_t(*value));
    return std::nullopt;
  }
  // The table is ordered by code unit, not by name, so a name needs a search from the start. The
  // comparison is case-sensitive: "&LT;" finds nothing.
  const size_t count = gUnicodeHTMLEscapeMapSize / sizeof(HTMLEscapeMap);
  for (size_t i = 0; i < count; ++i)
    if (candidate == QLatin1String(gUnicodeHTMLEscapeMap[i].escapeSequence))
      return QChar(gUnicodeHTMLEscapeMap[i].uchar);
  return std::nullopt;
}

}  // namespace

QString gtm_stringByEscapingHTMLUsingTable(const QString& string, const HTMLEscapeMap* table, size_t ofSize,
                                           bool escapingUnicode) {
  if (string.isEmpty()) return string;
  const HTMLEscapeMap* tableEnd = table + ofSize / sizeof(HTMLEscapeMap);
  QString result;
  result.reserve(string.size());
  // Start of the run not yet copied. For "a<b", the "<" at 1 first brings over "a", then adds
  // "&lt;" and moves the start to 2; the "b" is added after the loop.
  qsizetype pendingStart = 0;
  for (qsizetype i = 0; i < string.size(); ++i) {
    const char16_t unit = string[i].unicode();
    const HTMLEscapeMap* entry = std::lower_bound(
        table, tableEnd, unit, [](const HTMLEscapeMap& e, char16_t u) { return e.uchar < u; });
    // lower_bound() gives the first entry not below the unit, which may be the table's end or a
    // larger unit, so both are checked.
    const bool found = entry != tableEnd && entry->uchar == unit;
    if (!found && (unit < 128 || !escapingUnicode)) continue;
    result += QStringView(string).mid(pendingStart, i - pendingStart);
    pendingStart = i + 1;
    if (found)
      result += QLatin1String(entry->escapeSequence);
    else
      result += QStringLiteral("&#%1;").arg(unsigned(unit));
  }
  result += QStringView(string).mid(pendingStart);
  return result;
}

QString gtm_stringByEscapingForHTML(const QString& string) {
  return gtm_stringByEscapingHTMLUsingTable(string, gAsciiHTMLEscapeMap, gAsciiHTMLEscapeMapSize, false);
}

QString gtm_stringByEscapingForAsciiHTML(const QString& string) {
  return gtm_stringByEscapingHTMLUsingTable(string, gUnicodeHTMLEscapeMap, gUnicodeHTMLEscapeMapSize, true);
}

QString gtm_stringByUnescapingFromHTML(const QString& string) {
  if (!string.contains(u'&')) return string;
  QString result = string;
  // Right to left, so that replacing a reference never moves what is still to be examined.
  qsizetype end = result.size();
  // Stopping at 0 also keeps end - 1 from becoming -1, which lastIndexOf() takes as the last
  // character.
  while (end > 0) {
    const qsizetype ampersand = result.lastIndexOf(u'&', end - 1);
    if (ampersand < 0) break;
    const qsizetype semicolon = result.indexOf(u';', ampersand + 1);
    // A semicolon at or past the ampersand handled before does not count. In "&&lt;;" the inner
    // reference becomes "<", and the first "&" then finds its semicolon only beyond end, which
    // leaves "&<;".
    if (semicolon >= 0 && semicolon < end) {
      const qsizetype length = semicolon - ampersand + 1;
      if (length >= kShortestCandidate && length <= kLongestCandidate) {
        if (std::optional<QChar> character = resolve(QStringView(result).mid(ampersand, length)))
          result.replace(ampersand, length, *character);
      }
    }
    // Moves past the character just put in, so "&amp;lt;" becomes "&lt;" and is not decoded a
    // second time.
    end = ampersand;
  }
  return result;
}

}  // namespace GTMNSStringHTMLAdditions
