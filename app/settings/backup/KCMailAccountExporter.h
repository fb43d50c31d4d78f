// The export of a mail program's accounts (setting type 6, attributes 2000): export.json
// {"account": [...], "version": "1.0"} and a page per account. A stop already raised ends it
// before the accounts are read.
//
// Thread safety: as KCExporter.
#pragma once

#include "backup/KCMailExporter.h"

namespace kc {

class KCMailAccountExporter : public KCMailExporter {
 public:
  KCMailAccountExporter();
  std::optional<QVariantMap> JSONObject() override;
};

}  // namespace kc
