/*
 * Packs a folder into the item's archive and records the outcome in a context that follows the
 * archiver's run. backupApplication() fills in the target and the application's information, then
 * backup() checks the context, settles the archive's path and calls the base class's archive().
 * The setting type must be set before either call.
 */
#include "backup/KCBackupArchiver.h"

#include <QDir>

#include "Dispatch.h"
#include "core/KCConstants.h"
#include "core/KCError.h"

namespace kc {

KCBackupArchiver::KCBackupArchiver() { context_.setRun(*run()); }

void KCBackupArchiver::setRun(std::shared_ptr<KCRun> run) {
  KCZipArchiver::setRun(std::move(run));
  // The parameter has been moved from and hides the method, hence this->run().
  context_.setRun(*this->run());
}

std::optional<Error> KCBackupArchiver::backupApplication(const QString& name,
                                                         const std::optional<QString>& version,
                                                         const QString& targetPath) {
  if (name.isEmpty()) {
    handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter));
    return outcome(false);
  }
  setTargetPath(targetPath);
  context_.setInfo({{kKCInfoKeyAppName, name}, {kKCInfoKeyAppVersion, version.value_or(QString())}});
  // The qualified name skips virtual dispatch, so a subclass whose backup() override calls this
  // method does not end up in itself again.
  return KCBackupArchiver::backup();
}

std::optional<Error> KCBackupArchiver::backup() {
  const bool archived = logExceptions([this] {
    if (context_.settingType() == KCSettingTypeNone || context_.info().isEmpty()) {
      handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter));
      return false;
    }
    // A path taken from the run stays in basePath_, so a later backup() by this object uses the
    // same folder.
    if (basePath_.isEmpty()) basePath_ = run()->importPathWithContext(context_);
    setArchiveFilePath(QDir(basePath_).filePath(kKCBackupFileName));
    return !archive().has_value();
  });
  if (archived)
    context_.succeed();
  else
    failContext();
  return outcome(archived);
}

void KCBackupArchiver::startBackup() {
  Dispatch::async([this] { backup(); });
}

void KCBackupArchiver::failContext() {
  context_.fail();
  context_.setError(QString::fromUtf8(kKCBackupArchiverErrorText));
}

}  // namespace kc
