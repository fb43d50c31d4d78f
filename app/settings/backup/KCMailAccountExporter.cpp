/*
 * Hands the base class a reader that takes the account list from whichever mail adapter the base
 * picks.
 */
#include "backup/KCMailAccountExporter.h"

namespace kc {

KCMailAccountExporter::KCMailAccountExporter() {
  setItem(KCSettingTypeMailAccount, CreateKCAttributes(2, 0, 0, 0));
}

std::optional<QVariantMap> KCMailAccountExporter::JSONObject() {
  handleAbort();
  return mailerJSONObject("account", [](KCMailer& mailer) { return mailer.accountObject(); });
}

}  // namespace kc
