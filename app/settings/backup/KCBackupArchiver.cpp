#include "backup/KCBackupArchiver.h"

#include <QDir>
#include <exception>

#include "AppLog.h"
#include "Dispatch.h"
#include "core/KCConstants.h"
#include "core/KCError.h"

namespace kc {

KCBackupArchiver::KCBackupArchiver() { setRun(std::make_shared<KCRun>()); }

void KCBackupArchiver::setRun(std::shared_ptr<KCRun> run) {
  run_ = std::move(run);
  context_.setRun(*run_);
}

bool KCBackupArchiver::backupApplication(const QString& name, const std::optional<QString>& version,
                                         const QString& targetPath) {
  if (name.isEmpty()) {
    handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter));
    return false;
  }
  setTargetPath(targetPath);
  context_.setInfo({{kKCInfoKeyAppName, name}, {kKCInfoKeyAppVersion, version.value_or(QString())}});
  return KCBackupArchiver::backup();
}

bool KCBackupArchiver::backup() {
  try {
    if (context_.settingType() == KCSettingTypeNone || context_.info().isEmpty()) {
      handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter));
    } else {
      if (basePath_.isEmpty()) basePath_ = run_->importPathWithContext(context_);
      setArchiveFilePath(QDir(basePath_).filePath(kKCBackupFileName));
      if (archive()) {
        context_.succeed();
        return true;
      }
    }
  } catch (const std::exception& exception) {
    KC_LOG("", "%s", exception.what());
  }
  failContext();
  return false;
}

void KCBackupArchiver::startBackup() {
  Dispatch::async([this] { backup(); });
}

void KCBackupArchiver::failContext() {
  context_.fail();
  context_.setError(QString::fromUtf8(kKCBackupArchiverErrorText));
}

}  // namespace kc
