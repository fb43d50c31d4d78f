#include "adapters/KCObjectExtensions.h"

namespace kc::KCExtensions {

bool isJSONObject(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Nullptr:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

void invokeOnMainThreadUsingBlock(const std::function<void()>& block) {
  if (block) block();
}

void deliverCallback(bool isMainThread, const std::function<void()>& block) {
  if (isMainThread)
    invokeOnMainThreadUsingBlock(block);
  else
    block();
}

}  // namespace kc::KCExtensions
