#include "adapters/KCObjectExtensions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "VariantNumber.h"

namespace kc::KCExtensions {

bool isJSONObject(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Nullptr:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
      return true;
    default:
      return isNumberOrBoolean(value);
  }
}

QString className(const std::type_info& type) {
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 ? QString::fromUtf8(name.get()).section(QStringLiteral("::"), -1)
                     : QString::fromUtf8(type.name());
}

}  // namespace kc::KCExtensions
