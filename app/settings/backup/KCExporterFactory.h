// Makes the exporter of a setting type: 0 address book, 2 to 4 browser bookmarks, cookies and
// history, 6 and 7 mail accounts and summaries, 8 Wi-Fi, 9 PPPoE, 10 installed applications,
// 11 desktop, 13 and 14 iTunes backups and playlists; null for any other type (1, 5 and 12 are
// data folders that the backup archivers zip instead). The table from type to class name is built
// once per process and the class is found by its name.
//
// Thread safety: callable from any thread.
#pragma once

#include <memory>

#include "backup/KCExporter.h"
#include "core/KCSettingType.h"

namespace kc {

class KCExporterFactory {
 public:
  static std::unique_ptr<KCExporter> exporterForSettingType(KCSettingType type);
  // The type's exporter with its context's browser type set; null for a type without one.
  static std::unique_ptr<KCExporter> browserExporterForSettingType(KCSettingType type, int browserTypes);
  // The type's exporter with its context's mailer type set; null for a type without one.
  static std::unique_ptr<KCExporter> mailerExporterForSettingType(KCSettingType type, int mailerTypes);
};

}  // namespace kc
