#include "adapters/KCStringExtensions.h"

namespace kc::KCExtensions {

bool isEmptyString(const QString& text) { return !text.isNull() && text.isEmpty(); }

QString quote(const QString& text) { return u'"' + text + u'"'; }

QString dequote(const QString& text) {
  if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) return text.mid(1, text.size() - 2);
  return text;
}

}  // namespace kc::KCExtensions
