#include "backup/KCBrowserRestoreArchiver.h"

#include "AppLog.h"
#include "adapters/ChromeCookieValues.h"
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
      // Chrome and Chromium items of one backup each go back to their own installation, and only
      // there: the folder is replaced whole, so it must never be another browser's.
      const QString appName = context().appName();
      const std::optional<ChromeInstallation> own =
          appName.isEmpty() ? ChromeInstallations::current() : ChromeInstallations::named(appName);
      if (!own) return notInstalled(appName);
      const ChromeInstallations::Selection selection(*own);
      if (std::optional<Error> failure = restoreApplication(
              KCApplication::chromeTargetPath(), [] { return KCApplication::terminateBrowser(2); }))
        return failure;
      return restoreCookieValues();
    }
    default:
      handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter));
      return outcome(false);
  }
  return restoreApplication(target, [type] { return KCApplication::terminateBrowser(type); });
}

std::optional<Error> KCBrowserRestoreArchiver::notInstalled(const QString& appName) {
  KC_LOG("", "Failed:%s is not installed", qUtf8Printable(appName));
  const Error error = ChromeInstallations::notInstalledError(appName);
  handleReportError(error);
  failContext(error.description);
  return outcome(false);
}

std::optional<Error> KCBrowserRestoreArchiver::restoreCookieValues() {
  const QString folder = KCApplication::chromeTargetPath();
  const QString appName = KCApplication::chromeName();
  KCChromeCookieCipher cipher([appName] { return ChromeCookieValues::safeStoragePassword(appName); });
  const std::optional<QVariantList> values = ChromeCookieValues::load(basePath());
  const bool written = !values || ChromeCookieValues::write(folder, *values, cipher);
  const int unreadable = ChromeCookieValues::unreadable(folder, cipher);
  if (written && unreadable == 0) return std::nullopt;
  // The rest of the folder stays restored; the item says its cookies are lost.
  KC_LOG("", "Failed:cookies cannot be read here[%s][%d]", qUtf8Printable(folder), unreadable);
  handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInternal));
  failContext();
  return outcome(false);
}

}  // namespace kc
