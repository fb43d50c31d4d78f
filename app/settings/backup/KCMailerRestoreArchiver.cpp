#include "backup/KCMailerRestoreArchiver.h"

#include "adapters/KCApplication.h"
#include "core/KCError.h"

namespace kc {

KCMailerRestoreArchiver::KCMailerRestoreArchiver() { context().setSettingType(KCSettingTypeMail); }

std::optional<Error> KCMailerRestoreArchiver::restore() {
  const int type = context().mailerType();
  QString target;
  switch (type) {
    case 0:
      target = KCApplication::mailTargetPath();
      break;
    case 1:
      target = KCApplication::thunderbirdTargetPath();
      break;
    default:
      // Reported like an unknown browser type, so that the caller learns why nothing happened.
      handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter));
      return outcome(false);
  }
  return restoreApplication(target, [type] { return KCApplication::terminateMailer(type); });
}

}  // namespace kc
