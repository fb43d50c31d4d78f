/*
 * Hands UserDefaults one table of fallback values under string keys that readers must spell
 * identically; the value types matter too, as backupInterval is registered as the text "24", not a
 * number.
 */
#include "ApplicationDefaults.h"

#include <QVariant>

#include "UserDefaults.h"

namespace kc {

void registerApplicationDefaults() {
  UserDefaults::standardUserDefaults().registerDefaults({
      {"agreementFlag", false},
      {"firstRestoreFlag", false},
      {"showToolbar", true},
      {"showAddressbar", true},
      {"showPreview", true},
      {"displayDesktopMessage", true},
      {"useMonochromeIcon", false},
      {"fileTabView", QStringLiteral("listViewTab")},
      {"userPathInfoList", QVariantList()},
      {"backupFlag", true},
      {"backupInterval", QStringLiteral("24")},
  });
}

}  // namespace kc
