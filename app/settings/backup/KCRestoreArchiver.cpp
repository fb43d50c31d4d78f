#include "backup/KCRestoreArchiver.h"

#include <QDir>
#include <exception>

#include "AppLog.h"
#include "Dispatch.h"
#include "backup/KCSetAsideFolder.h"
#include "core/KCConstants.h"
#include "core/KCError.h"

namespace kc {

bool KCRestoreArchiver::restoreApplication(const QString& targetPath, const std::function<bool()>& quit) {
  setTargetPath(targetPath);
  if (!quit()) {
    // Its data may still be in use: replacing the folder now could lose what it writes on exit.
    KC_LOG("", "Failed:terminate[%s]", qUtf8Printable(context_.description()));
    handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInternal));
    failContext();
    return false;
  }
  return KCRestoreArchiver::restore();
}

bool KCRestoreArchiver::restore() {
  const QString target = targetPath();
  if (basePath_.isEmpty() || target.isEmpty()) {
    handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter));
    failContext();
    return false;
  }
  setArchiveFilePath(QDir(basePath_).filePath(kKCBackupFileName));
  KCSetAsideFolder aside(target);
  KC_LOG("", "%s -> %s", qUtf8Printable(target), qUtf8Printable(aside.copyPath()));
  try {
    if (const std::optional<Error> moveError = aside.moveAside()) {
      KC_LOG("", "%s", qUtf8Printable(moveError->description));
      handleReportError(*moveError);
    } else if (unarchive()) {
      aside.discard();
      context_.succeed();
      return true;
    }
  } catch (const std::exception& exception) {
    KC_LOG("", "%s", exception.what());
  } catch (...) {
    KC_LOG("", "unknown exception");
  }
  aside.putBack();
  failContext();
  return false;
}

void KCRestoreArchiver::startRestore() {
  Dispatch::async([this] { restore(); });
}

void KCRestoreArchiver::failContext() {
  context_.fail();
  context_.setError(QString::fromUtf8(kKCRestoreArchiverErrorText));
}

}  // namespace kc
