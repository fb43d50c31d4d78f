/*
 * Creates, tracks and deletes temporary folders. make() records each folder it creates in
 * folders_, and remove() and empty() delete only what is recorded there. sweepStale() ignores that
 * list and picks folders on disk by name prefix and age.
 */
#include "DragStagingFolders.h"

#include <QDir>
#include <utility>

#include "AppLog.h"
#include "FileManagerUtil.h"
#include "StringUtil.h"

namespace kc {

namespace {

constexpr char kPrefix[] = "drag-";
constexpr qint64 kStaleAfterSeconds = 24 * 60 * 60;

void removeFolder(const QString& folder) {
  if (!QDir(folder).removeRecursively())
    KC_LOG("", "Failed:NSFileManager::removeItemAtPath:error:[%s]", qUtf8Printable(folder));
}

}  // namespace

DragStagingFolders& DragStagingFolders::shared() {
  static DragStagingFolders folders;
  return folders;
}

QString DragStagingFolders::make() {
  const QString temporary = Util::temporaryDirectory();
  const QString folder =
      temporary.isEmpty() ? QString() : Util::childPath(temporary, kPrefix + Util::UUIDString());
  // mkdir() also fails when the folder already exists, so a recorded folder is always a new one.
  if (folder.isEmpty() || !QDir().mkdir(folder)) {
    KC_LOG("", "Failed:NSFileManager::createDirectoryAtPath:[%s]", qUtf8Printable(folder));
    return {};
  }
  folders_.append(folder);
  return folder;
}

void DragStagingFolders::remove(const QString& folder) {
  // A path not recorded, or already removed, is ignored, so no other folder is deleted
  // recursively.
  if (!folders_.removeOne(folder)) return;
  removeFolder(folder);
}

void DragStagingFolders::empty() {
  for (const QString& folder : std::exchange(folders_, {})) removeFolder(folder);
}

void DragStagingFolders::sweepStale(const QDateTime& now) {
  const QString temporary = Util::temporaryDirectory();
  if (temporary.isEmpty()) return;
  const QFileInfoList stale = QDir(temporary).entryInfoList({QString(kPrefix) + '*'},
                                                            QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  // An age of exactly 86400 seconds is kept, 86401 goes; a time after `now` gives a negative age
  // and is kept.
  for (const QFileInfo& folder : stale)
    if (folder.lastModified().secsTo(now) > kStaleAfterSeconds) removeFolder(folder.filePath());
}

}  // namespace kc
