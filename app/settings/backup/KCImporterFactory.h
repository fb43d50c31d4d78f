// Makes the importer of a setting type: 0 KCAddressBookImporter, 2 KCBrowserBookmarkImporter,
// 8 KCNetworkWiFiImporter, 11 KCDesktopImporter; null for any other type. The table from type to
// class name is built once per process and the class is found by its name.
//
// Thread safety: callable from any thread.
#pragma once

#include <memory>

#include "backup/KCContext.h"
#include "backup/KCImporter.h"
#include "core/KCSettingType.h"

namespace kc {

class KCImporterFactory {
 public:
  // A new importer with a fresh context.
  static std::unique_ptr<KCImporter> importerForSettingType(KCSettingType type);
  // The same with the context's browser type set (the browser to import into).
  static std::unique_ptr<KCImporter> browserImporterForSettingType(KCSettingType type, int browserType);
  // The importer of the context's setting type, working on that context.
  static std::unique_ptr<KCImporter> importerWithContext(const KCContext& context);
};

}  // namespace kc
