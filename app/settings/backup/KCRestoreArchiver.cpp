/*
 * Replaces a data folder by an unpacked archive in a fixed order: quit the application, set the
 * live folder aside, unpack, then discard or put back the copy. Both entry points end by marking
 * the context and returning the outcome.
 */
#include "backup/KCRestoreArchiver.h"

#include <QDir>

#include "AppLog.h"
#include "Dispatch.h"
#include "backup/KCSetAsideFolder.h"
#include "core/KCConstants.h"
#include "core/KCError.h"

namespace kc {

std::optional<Error> KCRestoreArchiver::restoreApplication(const QString& targetPath,
                                                           const std::function<bool()>& quit) {
  setTargetPath(targetPath);
  if (!quit()) {
    // Its data may still be in use: replacing the folder now could lose what it writes on exit.
    KC_LOG("", "Failed:terminate[%s]", qUtf8Printable(context_.description()));
    handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInternal));
    failContext();
    return outcome(false);
  }
  // Named with its class so that a subclass's restore(), which leads here, is not entered again.
  return KCRestoreArchiver::restore();
}

std::optional<Error> KCRestoreArchiver::restore() {
  const QString target = targetPath();
  // When called through restoreApplication(), the application has already quit by this point.
  if (basePath_.isEmpty() || target.isEmpty()) {
    handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter));
    failContext();
    return outcome(false);
  }
  setArchiveFilePath(QDir(basePath_).filePath(kKCBackupFileName));
  KCSetAsideFolder aside(target);
  KC_LOG("", "%s -> %s", qUtf8Printable(target), qUtf8Printable(aside.copyPath()));
  const bool restored = logExceptions([&] {
    if (const std::optional<Error> moveError = aside.moveAside()) {
      KC_LOG("", "%s", qUtf8Printable(moveError->description));
      handleReportError(*moveError);
      return false;
    }
    // unarchive() returns an error or nothing, so an empty optional means success.
    return !unarchive().has_value();
  });
  if (restored) {
    aside.discard();
    context_.succeed();
  } else {
    // Also reached when moveAside() itself failed.
    aside.putBack();
    failContext();
  }
  return outcome(restored);
}

void KCRestoreArchiver::startRestore() {
  Dispatch::async([this] { restore(); });
}

void KCRestoreArchiver::failContext(const QString& reason) {
  context_.fail();
  context_.setError(QString::fromUtf8(kKCRestoreArchiverErrorText) + reason);
}

}  // namespace kc
