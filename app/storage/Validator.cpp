#include "Validator.h"

namespace kc {
namespace {

constexpr qsizetype kMaxPathBytes = 250;
const QString kReservedCharacters = QStringLiteral("\u00A5<>:\"/\\|?*");

}  // namespace

int Validator::validateFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return -1;
  if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) return -1;
  if (name.endsWith(QLatin1String("$thumb"))) return -1;
  for (const QChar c : name)
    if (kReservedCharacters.contains(c)) return -1;
  return 0;
}

int Validator::validateFilePath(const QString& path) { return path.toUtf8().size() > kMaxPathBytes ? -1 : 0; }

bool Validator::isSafeLocalName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

}  // namespace kc
