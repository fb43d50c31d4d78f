#include "backup/KCMailerBackupArchiver.h"

#include "adapters/KCApplication.h"
#include "core/KCConstants.h"

namespace kc {

KCMailerBackupArchiver::KCMailerBackupArchiver() {
  context().setSettingType(KCSettingTypeMail);
  context().setAttributes(CreateKCAttributes(0, 0, 1, 1));
}

std::optional<Error> KCMailerBackupArchiver::backup() {
  switch (context().mailerType()) {
    case 0:
      return backupApplication(QStringLiteral("Mail"), KCApplication::mailVersion(),
                               KCApplication::mailTargetPath());
    case 1:
      return backupApplication(QStringLiteral("Thunderbird"), KCApplication::thunderbirdVersion(),
                               KCApplication::thunderbirdTargetPath());
    default:
      // Reported like an unknown browser type, so that the caller learns why nothing was stored.
      return backupApplication({}, std::nullopt, {});
  }
}

}  // namespace kc
