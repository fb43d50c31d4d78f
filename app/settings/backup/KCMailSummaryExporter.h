// The export of a summary of a mail program's recent messages (setting type 7, attributes 1000):
// export.json {"summary": [...], "version": "1.0"} and the summary page. The scan of the messages
// asks the shared stop flag before each message; a stop ends the export with settings error 6.
//
// Thread safety: as KCExporter.
#pragma once

#include "backup/KCMailExporter.h"

namespace kc {

class KCMailSummaryExporter : public KCMailExporter {
 public:
  KCMailSummaryExporter();
  std::optional<QVariantMap> JSONObject() override;
};

}  // namespace kc
