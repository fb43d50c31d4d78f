#include "backup/KCBrowserRestoreArchiver.h"

#include "adapters/KCApplication.h"
#include "core/ChromeInstallations.h"
#include "core/KCError.h"

namespace kc {

KCBrowserRestoreArchiver::KCBrowserRestoreArchiver() { context().setSettingType(KCSettingTypeBrowser); }

std::optional<Error> KCBrowserRestoreArchiver::restore() {
  const int type = context().browserType();
  QString target;
  switch (type) {
    case 0:
      target = KCApplication::safariTargetPath();
      break;
    case 1:
      target = KCApplication::firefoxTargetPath();
      break;
    case 2: {
      // Chrome and Chromium items of one backup each go back to their own installation.
      const ChromeInstallations::Selection selection(
          ChromeInstallations::forApplication(context().appName()));
      return restoreApplication(KCApplication::chromeTargetPath(),
                                [] { return KCApplication::terminateBrowser(2); });
    }
    default:
      handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter));
      return outcome(false);
  }
  return restoreApplication(target, [type] { return KCApplication::terminateBrowser(type); });
}

}  // namespace kc
