/*
 * Exports the installed applications: the constructor fixes type and attributes, and JSONObject()
 * wraps the list from a KCApplication made on each call.
 */
#include "backup/KCSystemApplicationExporter.h"

#include "adapters/KCApplication.h"

namespace kc {

KCSystemApplicationExporter::KCSystemApplicationExporter() {
  setItem(KCSettingTypeSystemApplication, CreateKCAttributes(1, 0, 0, 0));
}

std::optional<QVariantMap> KCSystemApplicationExporter::JSONObject() {
  return JSONObjectWithPayload("application", KCApplication().applicationObject());
}

}  // namespace kc
