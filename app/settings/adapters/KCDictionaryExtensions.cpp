#include "adapters/KCDictionaryExtensions.h"

#include "VariantNumber.h"

namespace kc::KCExtensions {
namespace {

bool isNullValue(const QVariant& value) { return !value.isValid() || value.typeId() == QMetaType::Nullptr; }

QString yesNo(bool value) { return value ? QStringLiteral("YES") : QStringLiteral("NO"); }

}  // namespace

bool containsKey(const QVariantMap& dictionary, const QString& key) { return dictionary.contains(key); }

QVariant stringForKey(const QVariantMap& dictionary, const QString& key) {
  const QVariant value = dictionary.value(key);
  return isNullValue(value) ? QVariant(QString()) : value;
}

QString boolStringForKey(const QVariantMap& dictionary, const QString& key, bool defaultValue,
                         bool isReverted) {
  const QVariant value = dictionary.value(key);
  if (isNumberOrBoolean(value)) return yesNo((value.toDouble() != 0) != isReverted);
  if (value.typeId() == QMetaType::QString) {
    const QString lower = value.toString().toLower();
    if (!lower.isEmpty()) return yesNo((lower == u"yes" || lower == u"true") != isReverted);
  }
  return yesNo(defaultValue);
}

}  // namespace kc::KCExtensions
