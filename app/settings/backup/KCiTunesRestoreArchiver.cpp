/*
 * Replaces the live iTunes library and device backups with the two folders of the downloaded item.
 * restore() checks the paths, quits iTunes, sets both live folders aside and calls unarchive(),
 * which renames the downloaded folders into place. The result then decides over both set-aside
 * copies together. The order matters: iTunes has to be closed before its folders move, and both
 * must be aside before anything takes their place.
 */
#include "backup/KCiTunesRestoreArchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "AppLog.h"
#include "adapters/KCApplication.h"
#include "backup/KCSetAsideFolder.h"
#include "core/KCError.h"

namespace kc {
namespace {

namespace fs = std::filesystem;

fs::path nativePath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// Clears the destination, then renames the source onto it. The removal's error is ignored because
// a leftover that is in the way makes the rename fail, and that is logged. A rename cannot cross
// file systems, so both paths must lie on the same one.
bool replaceWith(const QString& source, const QString& destination) {
  std::error_code ignored;
  fs::remove_all(nativePath(destination), ignored);
  std::error_code failure;
  fs::rename(nativePath(source), nativePath(destination), failure);
  if (!failure) return true;
  KC_LOG("", "Failed:NSFileManager::moveItemAtPath:toPath:error:[%s: %s]", failure.message().c_str(),
         qUtf8Printable(source));
  return false;
}

}  // namespace

KCiTunesRestoreArchiver::KCiTunesRestoreArchiver() { context().setSettingType(KCSettingTypeiTunes); }

std::optional<Error> KCiTunesRestoreArchiver::restore() {
  setTargetPath(KCApplication::itunesTagretRootPath());
  const QString deviceBackupPath = KCApplication::itunesDeviceBackupPath();
  if (basePath().isEmpty() || targetPath().isEmpty() || deviceBackupPath.isEmpty()) {
    handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter));
    context().fail();
    return outcome(false);
  }
  if (!KCApplication::terminateiTunes()) {
    KC_LOG("", "Failed:terminate[%s]", qUtf8Printable(context().description()));
    handleReportError(KCExtensions::errorWithKCErrorCode(KCErrorInternal));
    context().fail();
    return outcome(false);
  }
  KCSetAsideFolder library(targetPath());
  KCSetAsideFolder deviceBackups(deviceBackupPath);
  const bool restored = logExceptions([&] {
    // The library goes first. If the device backups then cannot be moved, putBack() below still
    // runs for both folders.
    for (KCSetAsideFolder* folder : {&library, &deviceBackups}) {
      KC_LOG("", "%s -> %s", qUtf8Printable(folder->targetPath()), qUtf8Printable(folder->copyPath()));
      if (const std::optional<Error> moveError = folder->moveAside()) {
        KC_LOG("", "%s", qUtf8Printable(moveError->description));
        handleReportError(*moveError);
        return false;
      }
    }
    return !unarchive().has_value();
  });
  if (restored) {
    library.discard();
    deviceBackups.discard();
    context().succeed();
  } else {
    library.putBack();
    deviceBackups.putBack();
    context().fail();
  }
  return outcome(restored);
}

std::optional<Error> KCiTunesRestoreArchiver::unarchive() {
  const QDir item(basePath());
  if (!replaceWith(item.filePath(QStringLiteral("iTunes")), targetPath())) return outcome(false);
  const QString deviceBackupPath = KCApplication::itunesDeviceBackupPath();
  KC_LOG("", "%s -> %s", qUtf8Printable(item.filePath(QStringLiteral("Backup"))),
         qUtf8Printable(deviceBackupPath));
  // A rename does not create parent folders. A failure here is only logged, since the rename that
  // follows decides the result.
  const QString parent = QFileInfo(deviceBackupPath).path();
  if (!QDir().mkpath(parent))
    KC_LOG("", "Failed:NSFileManager::createDirectoryAtPath:[%s]", qUtf8Printable(parent));
  return outcome(replaceWith(item.filePath(QStringLiteral("Backup")), deviceBackupPath));
}

}  // namespace kc
