// The local cache of downloaded thumbnails: a folder of image files and an index that maps each
// thumbnail's key (the cloud path of its "$thumb" file) to the file's name in the folder and the
// modification date of the cloud file it was cached for. The browser serves a thumbnail from here
// while that date still matches.
//
// The folder is "Thumbnail" in the user's private temporary folder; the index is kept in memory
// and saved as the XML property list "index.plist" in the folder: key -> {"name", "date"}, the
// dates to the whole second.
// Names that could reach outside the folder (holding "/" or "..") are never taken into the index,
// so removing a cached file never touches anything else. There is no size limit: entries leave
// through delList, modList and clearList only.
//
// Thread-safe: every operation on the index holds the object's lock.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <mutex>

namespace kc {

class ThumbnailFileManager {
 public:
  struct Entry {
    QString name;    // the file's name in the cache folder
    QDateTime date;  // the cloud file's modification date when the thumbnail was cached
    bool operator==(const Entry&) const = default;
  };

  // The cache in <private temporary folder>/Thumbnail, made on first use.
  static ThumbnailFileManager& sharedInstance();
  // Drops the shared cache object (not its files); the next sharedInstance() starts empty.
  static void resetSharedInstance();

  // A cache kept in `dirPath`, created (mode 0700) when missing; an empty path gives a cache that
  // holds entries in memory only and stores no file.
  explicit ThumbnailFileManager(const QString& dirPath);
  ThumbnailFileManager(const ThumbnailFileManager&) = delete;
  ThumbnailFileManager& operator=(const ThumbnailFileManager&) = delete;

  QString dirPath() const { return dirPath_; }
  QString filePath() const { return filePath_; }

  // Replaces the index by the index file's entries; false, with the index left as it was, when
  // there is no file. A file that is not a dictionary leaves an empty index (and gives false);
  // entries without a usable name are dropped.
  bool readFile();
  // Saves the index atomically; false when it cannot be written.
  bool writeFile();

  // Sets the key's entry; false (nothing stored) when the name is not a plain file name.
  bool addList(const QString& key, const Entry& entry);
  bool addList(const QString& key, const QString& name, const QDateTime& date);
  // Moves `file` into the cache folder under `name`, then sets the entry; false, with nothing
  // stored, when the move fails (an existing file of that name is not replaced).
  bool addList(const QString& key, const QString& name, const QDateTime& date, const QString& file);
  // Drops the key's entry, removing its cached file first when `deleteFile` is true (a failed
  // removal is logged and the entry still dropped). Nothing for a key without entry.
  void delList(const QString& key, bool deleteFile);
  // Moves the entry of `oldKey` to `newKey`, keeping the file. Nothing when `oldKey` has none.
  void modList(const QString& oldKey, const QString& newKey);

  // Null when the key has no entry.
  QString getFileName(const QString& key) const;
  // <dirPath>/<name>; empty when the key has no entry.
  QString getFullPath(const QString& key) const;
  // Invalid when the key has no entry or the entry no date.
  QDateTime getDate(const QString& key) const;
  bool isEntry(const QString& key) const;

  // Empties the index and removes everything in the cache folder, the index file included.
  void clearList();

 private:
  QString dirPath_;
  QString filePath_;
  mutable std::mutex mutex_;
  QMap<QString, Entry> fileList_;
};

}  // namespace kc
