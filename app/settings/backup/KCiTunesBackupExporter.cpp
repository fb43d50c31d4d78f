/*
 * Exports the iTunes device backups: the constructor fixes the item's type and application, and
 * JSONObject() wraps the adapter's list under "backup", the key the page writer requires.
 */
#include "backup/KCiTunesBackupExporter.h"

#include "AppLog.h"
#include "adapters/KCApplication.h"
#include "adapters/KCiTunes.h"

namespace kc {

KCiTunesBackupExporter::KCiTunesBackupExporter() {
  setItem(KCSettingTypeiTunesBackup, CreateKCAttributes(1, 0, 0, 0));
  setApplication(QStringLiteral("iTunes"), KCApplication::itunesVersion());
}

std::optional<QVariantMap> KCiTunesBackupExporter::JSONObject() {
  KC_LOG("", "%s", "itunes_backup export");
  return JSONObjectWithPayload("backup", KCiTunes().backupObject());
}

}  // namespace kc
