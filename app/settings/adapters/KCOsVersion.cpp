#include "adapters/KCOsVersion.h"

#include <QStringList>

#include "AppLog.h"
#include "Plist.h"

namespace kc {

KCOsVersion KCOsVersion::fromFile(const QString& path) {
  KCOsVersion version;
  const QVariant plist = Plist::readFile(path);
  if (plist.typeId() != QMetaType::QVariantMap) {
    KC_LOG(nullptr, "Failed to load SystemVersion");
    return version;
  }
  const QVariant product = plist.toMap().value("ProductVersion");
  if (product.typeId() != QMetaType::QString) {
    KC_LOG(nullptr, "Failed to get ProductVersion");
    return version;
  }
  version.string_ = product.toString();
  const QStringList parts = version.string_.split('.');
  int* numbers[] = {&version.major_, &version.minor_, &version.bugfix_};
  for (int i = 0; i < 3 && i < parts.size(); ++i) *numbers[i] = parts[i].toInt();
  return version;
}

const KCOsVersion& KCOsVersion::current() {
  static const KCOsVersion version = fromFile(QString::fromLatin1(kKCSystemVersionPath));
  return version;
}

}  // namespace kc
