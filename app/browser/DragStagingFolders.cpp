#include "DragStagingFolders.h"

#include <QDir>

#include "AppLog.h"
#include "FileManagerUtil.h"

namespace kc {

namespace {

void removeFolder(const QString& folder) {
  if (!QDir(folder).removeRecursively())
    KC_LOG("", "Failed:NSFileManager::removeItemAtPath:error:[%s]", qUtf8Printable(folder));
}

}  // namespace

DragStagingFolders::~DragStagingFolders() {
  for (const QString& folder : folders_) removeFolder(folder);
}

QString DragStagingFolders::make() {
  const QString folder = Util::temporaryFile();
  if (folder.isEmpty() || !QDir().mkdir(folder)) {
    KC_LOG("", "Failed:NSFileManager::createDirectoryAtPath:[%s]", qUtf8Printable(folder));
    return {};
  }
  folders_.append(folder);
  return folder;
}

void DragStagingFolders::remove(const QString& folder) {
  if (!folders_.removeOne(folder)) return;
  removeFolder(folder);
}

}  // namespace kc
