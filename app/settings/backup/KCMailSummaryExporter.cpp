/*
 * Reads the message summary through the base class's adapter, with a stop check installed before
 * the scan starts.
 */
#include "backup/KCMailSummaryExporter.h"

namespace kc {

KCMailSummaryExporter::KCMailSummaryExporter() {
  setItem(KCSettingTypeMailSummary, CreateKCAttributes(1, 0, 0, 0));
}

std::optional<QVariantMap> KCMailSummaryExporter::JSONObject() {
  return mailerJSONObject("summary", [this](KCMailer& mailer) {
    // Must be set before summaryObject(), which does the scan.
    mailer.setAbortHandler([this] {
      if (!aborted()) return false;
      handleAbort();  // throws while the flag is up
      return true;
    });
    return mailer.summaryObject();
  });
}

}  // namespace kc
