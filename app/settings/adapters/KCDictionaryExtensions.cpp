#include "adapters/KCDictionaryExtensions.h"

namespace kc::KCExtensions {
namespace {

bool isNullValue(const QVariant& value) { return !value.isValid() || value.typeId() == QMetaType::Nullptr; }

bool isNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
      return true;
    default:
      return false;
  }
}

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
  if (isNumber(value)) return yesNo((value.toDouble() != 0) != isReverted);
  if (value.typeId() == QMetaType::QString) {
    const QString lower = value.toString().toLower();
    if (!lower.isEmpty()) return yesNo((lower == u"yes" || lower == u"true") != isReverted);
  }
  return yesNo(defaultValue);
}

}  // namespace kc::KCExtensions
