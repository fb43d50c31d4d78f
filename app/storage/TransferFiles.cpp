#include "TransferFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <filesystem>

#include "AppLog.h"

namespace kc::TransferFiles {

TemporaryFile::~TemporaryFile() {
  if (!path_.isEmpty() && QFileInfo::exists(path_) && !QFile::remove(path_))
    KC_LOG("", "Failed:NSFileManager::removeItemAtPath:error:[%s]", qUtf8Printable(path_));
}

QString besideTarget(const QString& target, const char* suffix) {
  return QFileInfo(target).absolutePath() + QStringLiteral("/.kestrum-") +
         QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1String(suffix);
}

bool replaceLocalFile(const QString& downloadedPath, const QString& localPath) {
  QString inTrash;
  if (QFileInfo::exists(localPath) && !QFile::moveToTrash(localPath, &inTrash))
    KC_LOG("", "Failed:NSWorkspace::recycleURLs:completionHandler:[%s]", qUtf8Printable(localPath));
  std::error_code failure;
  std::filesystem::rename(QFile::encodeName(downloadedPath).toStdString(),
                          QFile::encodeName(localPath).toStdString(), failure);
  if (!failure) return true;
  KC_LOG("", "Failed:NSFileManager::moveItemAtPath:toPath:error:[%s]", failure.message().c_str());
  if (!inTrash.isEmpty() && !QFile::rename(inTrash, localPath))
    KC_LOG("", "Failed:NSFileManager::moveItemAtPath:toPath:error:[%s]", qUtf8Printable(inTrash));
  return false;
}

}  // namespace kc::TransferFiles
