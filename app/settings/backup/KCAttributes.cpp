/*
 * Turns four flags into a short text and back, one character for each flag.
 */
#include "backup/KCAttributes.h"

#include "regex/RegexKitLiteAdditions.h"

namespace kc {

KCAttributes::KCAttributes(int exportFlag, int importFlag, int backupFlag, int restoreFlag)
    : exportFlag_(exportFlag), importFlag_(importFlag), backupFlag_(backupFlag), restoreFlag_(restoreFlag) {}

KCAttributes CreateKCAttributes(int exportFlag, int importFlag, int backupFlag, int restoreFlag) {
  return KCAttributes(exportFlag, importFlag, backupFlag, restoreFlag);
}

const KCAttributes& KCAttributes::emptyAttributes() {
  static const KCAttributes empty(0, 0, 0, 0);
  return empty;
}

std::optional<KCAttributes> KCAttributes::attributesWithString(const QString& text) {
  // Both checks are needed: "x1100" holds four matching characters but is too long, and "11g0" has
  // the right length but only three matches.
  if (text.size() != 4) return std::nullopt;
  const QStringList digits =
      RegexKitLiteAdditions::componentsMatchedByRegex(text, QStringLiteral("([0-9A-Fa-f])"));
  if (digits.size() != 4) return std::nullopt;
  int flags[4];
  for (int i = 0; i < 4; ++i) flags[i] = digits[i].toInt();  // a letter reads as 0
  return KCAttributes(flags[0], flags[1], flags[2], flags[3]);
}

// A flag of 10 is written as "a" and reads back as 0; one of 16 takes two characters, making a
// text that attributesWithString() refuses.
QString KCAttributes::description() const {
  return QString::asprintf("%x%x%x%x", unsigned(exportFlag_), unsigned(importFlag_), unsigned(backupFlag_),
                           unsigned(restoreFlag_));
}

}  // namespace kc
