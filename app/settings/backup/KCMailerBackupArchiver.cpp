#include "backup/KCMailerBackupArchiver.h"

#include "adapters/KCApplication.h"
#include "adapters/KCError.h"
#include "backup/KCConstants.h"

namespace kc {

KCMailerBackupArchiver::KCMailerBackupArchiver() {
  context().setSettingType(KCSettingTypeMail);
  context().setAttributes(CreateKCAttributes(0, 0, 1, 1));
}

bool KCMailerBackupArchiver::backup() {
  QString name;
  std::optional<QString> version;
  switch (context().mailerType()) {
    case 0:
      name = QStringLiteral("Mail");
      version = KCApplication::mailVersion();
      setTargetPath(KCApplication::mailTargetPath());
      break;
    case 1:
      name = QStringLiteral("Thunderbird");
      version = KCApplication::thunderbirdVersion();
      setTargetPath(KCApplication::thunderbirdTargetPath());
      break;
    default:
      // Reported like an unknown browser type, so that the caller learns why nothing was stored.
      handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter));
      return false;
  }
  context().setInfo({{kKCInfoKeyAppName, name}, {kKCInfoKeyAppVersion, version.value_or(QString())}});
  return KCBackupArchiver::backup();
}

}  // namespace kc
