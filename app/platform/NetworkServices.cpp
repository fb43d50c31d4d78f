#include "NetworkServices.h"

#include "Plist.h"

namespace kc {

std::optional<QVariantMap> PlistNetworkServices::networkServices() {
  const QVariant preferences = Plist::readFile(path_);
  if (preferences.typeId() != QMetaType::QVariantMap) return std::nullopt;
  return preferences.toMap().value("NetworkServices").toMap();
}

}  // namespace kc
