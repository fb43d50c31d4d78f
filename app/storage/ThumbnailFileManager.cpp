/*
 * Maps keys to thumbnail files in one cache folder through an index in memory, which index.plist
 * in the same folder saves between runs. Changes to the index reach the disk only through
 * writeFile, and readFile replaces the index with the saved one. Every name is checked before it
 * enters the index, because it is later joined to the folder path to move, find or delete files.
 * One mutex guards the index; reading and writing the plist happen outside it. With an empty
 * folder path the index still works, but nothing touches the disk.
 */
#include "ThumbnailFileManager.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include "AppLog.h"
#include "FileManagerUtil.h"
#include "Paths.h"
#include "Plist.h"
#include "SharedInstance.h"

namespace kc {
namespace {

const QString kNameKey = QStringLiteral("name");
const QString kDateKey = QStringLiteral("date");

// The function-local static is built on first use. Without a temporary folder the path stays
// empty, instead of becoming /Thumbnail at the root of the file system.
SharedInstance<ThumbnailFileManager>& sharedCache() {
  static SharedInstance<ThumbnailFileManager> instance([] {
    KC_LOG(nullptr, "sharedInstance dispatch_once");
    const QString temporary = Util::temporaryDirectory();
    return std::make_unique<ThumbnailFileManager>(
        temporary.isEmpty() ? QString() : temporary + QStringLiteral("/Thumbnail"));
  });
  return instance;
}

// A name that stays inside the cache folder when joined to it.
bool isPlainFileName(const QString& name) {
  // Two dots are refused anywhere, so a harmless name such as a..b is turned down as well. A null
  // character would cut the name short in system calls.
  return !name.isEmpty() && name != u'.' && !name.contains(u'/') && !name.contains(QStringLiteral("..")) &&
         !name.contains(QChar(0));
}

// Whether a name may enter the index; logs the refusal.
bool acceptName(const QString& name) {
  if (isPlainFileName(name)) return true;
  KC_LOG("", "Failed:ThumbnailFileManager::addList[refused name=%s]", qUtf8Printable(name));
  return false;
}

// isDir() follows symbolic links, hence the second test: a link to a folder is deleted as a link
// and the folder it points to keeps its contents.
bool removeItem(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
  return QFile::remove(path);
}

}  // namespace

ThumbnailFileManager& ThumbnailFileManager::sharedInstance() { return sharedCache().get(); }

void ThumbnailFileManager::resetSharedInstance() { sharedCache().reset(); }

// For an empty path filePath_ stays empty too, which is what makes readFile and writeFile return
// false.
ThumbnailFileManager::ThumbnailFileManager(const QString& dirPath) : dirPath_(dirPath) {
  if (dirPath_.isEmpty()) return;
  if (!Paths::ensurePrivateDirectory(dirPath_, geteuid()))
    KC_LOG("", "Failed:NSFileManager::createDirectoryAtPath:[%s]", qUtf8Printable(dirPath_));
  filePath_ = dirPath_ + QStringLiteral("/index.plist");
}

// A missing file leaves the current index alone, while a file that is not a dictionary empties it;
// both return false. Single bad entries are skipped and the rest is kept.
bool ThumbnailFileManager::readFile() {
  KC_LOG(nullptr, "%s", "ThumbnailFileManager::readFile");
  if (filePath_.isEmpty() || !QFileInfo::exists(filePath_)) return false;
  const QVariant contents = Plist::readFile(filePath_);
  std::lock_guard lock(mutex_);
  fileList_.clear();
  if (contents.typeId() != QMetaType::QVariantMap) {
    KC_LOG("", "Failed:ThumbnailFileManager::readFile[not a dictionary, path=%s]", qUtf8Printable(filePath_));
    return false;
  }
  const QVariantMap index = contents.toMap();
  for (auto it = index.cbegin(); it != index.cend(); ++it) {
    // A value that is not a map turns into an empty one, so its name has no string type and the
    // entry is refused below.
    const QVariantMap entry = it.value().toMap();
    const QVariant name = entry.value(kNameKey);
    if (name.typeId() != QMetaType::QString || !isPlainFileName(name.toString())) {
      KC_LOG("", "Failed:ThumbnailFileManager::readFile[refused entry, key=%s]", qUtf8Printable(it.key()));
      continue;
    }
    fileList_.insert(it.key(), Entry{name.toString(), entry.value(kDateKey).toDateTime()});
  }
  return true;
}

bool ThumbnailFileManager::writeFile() {
  KC_LOG(nullptr, "%s", "ThumbnailFileManager::writeFile");
  if (filePath_.isEmpty()) return false;
  QVariantMap index;
  {
    // Held only while the index is copied, so other threads need not wait for the disk.
    std::lock_guard lock(mutex_);
    for (auto it = fileList_.cbegin(); it != fileList_.cend(); ++it) {
      QVariantMap entry{{kNameKey, it->name}};
      // An entry without a valid date is saved without the key, and readFile turns the absent key
      // back into an invalid date.
      if (it->date.isValid()) entry.insert(kDateKey, it->date);
      index.insert(it.key(), entry);
    }
  }
  return Plist::writeFile(filePath_, index, Plist::Format::Xml);
}

// An entry already stored under the key is replaced in the index.
bool ThumbnailFileManager::addList(const QString& key, const Entry& entry) {
  if (!acceptName(entry.name)) return false;
  std::lock_guard lock(mutex_);
  fileList_.insert(key, entry);
  return true;
}

bool ThumbnailFileManager::addList(const QString& key, const QString& name, const QDateTime& date) {
  return addList(key, Entry{name, date});
}

bool ThumbnailFileManager::addList(const QString& key, const QString& name, const QDateTime& date,
                                   const QString& file) {
  // Checked before the move, because the name becomes part of the destination path.
  if (!acceptName(name)) return false;
  // QFile::rename does not overwrite, so a name already present in the folder makes the call fail
  // and leaves the index unchanged.
  if (dirPath_.isEmpty() || !QFile::rename(file, dirPath_ + u'/' + name)) {
    KC_LOG("", "Failed:NSFileManager::moveItemAtPath:[%s]", qUtf8Printable(file));
    return false;
  }
  return addList(key, name, date);
}

// The entry leaves the index even when its file cannot be deleted; that failure is only logged. An
// unknown key does nothing.
void ThumbnailFileManager::delList(const QString& key, bool deleteFile) {
  std::lock_guard lock(mutex_);
  const auto found = fileList_.constFind(key);
  if (found == fileList_.cend()) return;
  if (deleteFile && !dirPath_.isEmpty()) {
    const QString path = dirPath_ + u'/' + found->name;
    if (!QFile::remove(path)) KC_LOG("", "Failed:NSFileManager::removeItemAtPath:[%s]", qUtf8Printable(path));
  }
  fileList_.erase(found);
}

// Only the key changes; the file keeps its name on disk. An entry already under the new key is
// replaced.
void ThumbnailFileManager::modList(const QString& oldKey, const QString& newKey) {
  std::lock_guard lock(mutex_);
  const auto found = fileList_.constFind(oldKey);
  if (found == fileList_.cend()) return;
  // Copied because erasing invalidates the iterator.
  const Entry entry = *found;
  fileList_.erase(found);
  fileList_.insert(newKey, entry);
}

QString ThumbnailFileManager::getFileName(const QString& key) const {
  std::lock_guard lock(mutex_);
  // An unknown key yields a default entry, hence an empty name.
  return fileList_.value(key).name;
}

QString ThumbnailFileManager::getFullPath(const QString& key) const {
  const QString name = getFileName(key);
  return name.isEmpty() || dirPath_.isEmpty() ? QString() : dirPath_ + u'/' + name;
}

// An unknown key and an entry without a date both give an invalid date; isEntry tells them apart.
QDateTime ThumbnailFileManager::getDate(const QString& key) const {
  std::lock_guard lock(mutex_);
  return fileList_.value(key).date;
}

bool ThumbnailFileManager::isEntry(const QString& key) const {
  std::lock_guard lock(mutex_);
  return fileList_.contains(key);
}

// The index is emptied first and stays so even if files cannot be deleted. The folder itself
// remains, but index.plist goes with the other files.
void ThumbnailFileManager::clearList() {
  std::lock_guard lock(mutex_);
  fileList_.clear();
  if (dirPath_.isEmpty()) return;
  QDir folder(dirPath_);
  if (!folder.exists()) {
    KC_LOG("", "Failed:NSFileManager::contentsOfDirectoryAtPath:[%s]", qUtf8Printable(dirPath_));
    return;
  }
  // Hidden and system entries are included so that dot files and broken links are deleted too.
  const QStringList names =
      folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    const QString path = folder.filePath(name);
    // A failure is logged and the loop goes on, so one stubborn file does not keep the others.
    if (!removeItem(path)) KC_LOG("", "Failed:NSFileManager::removeItemAtPath:[%s]", qUtf8Printable(path));
  }
}

}  // namespace kc
