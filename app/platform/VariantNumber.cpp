/*
 * Classifies a QVariant by the type it stores, each wider test building on the narrower one.
 */
#include "VariantNumber.h"

namespace kc {

bool isInteger(const QVariant& value) {
  // Looks at the stored type, not at what it could convert to: a text "12" is no integer, and Bool
  // falls to the default.
  switch (value.typeId()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return true;
    default:
      return false;
  }
}

bool isNumber(const QVariant& value) {
  return isInteger(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

bool isNumberOrBoolean(const QVariant& value) { return value.typeId() == QMetaType::Bool || isNumber(value); }

}  // namespace kc
