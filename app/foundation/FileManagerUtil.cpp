/*
 * Walks local folders in two ways and builds a few of the application's paths. FolderWalk adds up
 * one number per file on the calling thread and stops at the first failure, except for items that
 * have vanished. FolderListing collects an entry per item, carries on after failures and shares
 * the trees below the first level among threads, then joins the results in name order. Both read
 * through a FileAttributeSource, and the public walk functions just choose the measure or the sync
 * rules.
 */
#include "FileManagerUtil.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QStringBuilder>

#include "AppLog.h"
#include "Bundle.h"
#include "Paths.h"
#include "StringUtil.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

namespace kc::Util {
namespace {

// The folder's entries; std::nullopt, logged and left in `error`, when it cannot be read.
std::optional<QStringList> readFolder(const FileAttributeSource& source, const QString& path,
                                      std::optional<Error>& error) {
  Error failure;
  std::optional<QStringList> names = source.contentsOfDirectory(path, failure);
  if (!names) {
    KC_LOG("", "Failed:NSFileManager::contentsOfDirectoryAtPath:error:[%s]",
           qUtf8Printable(failure.description));
    // Written only on failure, so an error from an earlier step survives a successful read.
    error = failure;
  }
  return names;
}

// One recursive size or count walk; `measure` gives what a file contributes.
class FolderWalk {
 public:
  using Measure = quint64 (*)(const FileAttributes&);

  // The source and the flag are not copied and must outlive the walk. The operation name is used
  // only in the log line for a failed sub-folder.
  FolderWalk(const FileAttributeSource& source, const std::atomic<bool>* cancelFlag, Measure measure,
             const char* operation)
      : source_(source), cancelFlag_(cancelFlag), measure_(measure), operation_(operation) {}

  // Handles the start path itself, to which the hidden-name rule is not applied. A missing start
  // path gives 0 without an error; a file gives its own contribution; a folder goes on to
  // folderTotal().
  quint64 total(const QString& path, std::optional<Error>& error) {
    error.reset();
    // Tested before the first attribute read, so that a flag set beforehand means no access to the
    // disk.
    if (cancelled()) return 0;
    Error failure;
    const std::optional<FileAttributes> attributes = source_.attributesOfItem(path, failure);
    if (!attributes) {
      if (failure.code == ENOENT) return 0;
      return attributeFailure(failure, error);
    }
    if (attributes->isDirectory) return folderTotal(path, error);
    return fileContribution(*attributes);
  }

 private:
  // Without a flag the walk cannot be cancelled.
  bool cancelled() const { return cancelFlag_ && cancelFlag_->load(); }

  // Links count 0 under both measures. Anything else that is not a folder goes to measure_,
  // regular file or not.
  quint64 fileContribution(const FileAttributes& attributes) const {
    return attributes.isSymbolicLink ? 0 : measure_(attributes);
  }

  // Returns 0 so that a caller can log, store the error and return its sum in one expression.
  static quint64 attributeFailure(const Error& failure, std::optional<Error>& error) {
    KC_LOG("", "Failed:NSFileManager::attributesOfItemAtPath:error:[%s]",
           qUtf8Printable(failure.description));
    error = failure;
    return 0;
  }

  // `error` must be empty on entry, because a set error after the recursion is taken for a failure
  // below. A failed folder still returns its partial sum: with a.txt (5 bytes) and then sub,
  // holding b.txt (3 bytes) and an item that cannot be read, the inner call returns 3 and the
  // outer one 8.
  quint64 folderTotal(const QString& path, std::optional<Error>& error) {
    // The flag is not tested again in the loop, so the files of a folder already entered are still
    // added after a cancel.
    if (cancelled()) return 0;
    const std::optional<QStringList> names = readFolder(source_, path, error);
    if (!names) return 0;
    Error failure;
    quint64 sum = 0;
    for (const QString& name : *names) {
      if (isHiddenName(name)) continue;
      const QString child = childPath(path, name);
      const std::optional<FileAttributes> attributes = source_.attributesOfItem(child, failure);
      if (!attributes) {
        // The item was removed after the folder was read. That can happen in a folder in use, so
        // it adds nothing and the walk goes on.
        if (failure.code == ENOENT) {
          KC_LOG("", "Warning:No File[path=%s]", qUtf8Printable(child));
          continue;
        }
        return sum + attributeFailure(failure, error);
      }
      if (attributes->isDirectory) {
        // Added before the error is tested, which keeps what was summed below the failing folder.
        sum += folderTotal(child, error);
        if (error) {
          // Each enclosing folder logs this line while the error travels up.
          KC_LOG("", "Failed:NSFileManager::%s:[%s]", operation_, qUtf8Printable(error->description));
          return sum;
        }
      } else {
        sum += fileContribution(*attributes);
      }
    }
    return sum;
  }

  const FileAttributeSource& source_;
  const std::atomic<bool>* cancelFlag_;
  Measure measure_;
  const char* operation_;
};

// The depth-first listing; `forSync` applies the sync's rules to the first level. The trees below
// the first level's folders are listed by a few threads at once: a sync run waits for this walk,
// and the kernel answers from its cache, or from a disk that takes several requests at a time,
// about as many times faster.
class FolderListing {
 public:
  explicit FolderListing(const FileAttributeSource& source) : source_(source) {}

  // Works in three steps: the first level on this thread, the trees below on several threads, then
  // one pass that puts each item directly before its own tree. Errors from the trees are taken
  // over in that last pass, so the last failing tree in name order decides the final error,
  // whichever thread finished first.
  QList<ListingEntry> list(const QString& path, bool forSync, std::optional<Error>& error,
                           QList<LeftOutItem>* leftOut = nullptr) const {
    error.reset();
    const AppLog::Batch logBatch;  // a line per item
    std::vector<FirstLevelItem> items = listFirstLevel(path, forSync, error, leftOut);
    listBelow(items);
    // Counted first so that the result is allocated once: a.txt and a folder with three items
    // below it give 1 + 0 + 1 + 3 = 5.
    qsizetype count = 0;
    for (const FirstLevelItem& item : items) count += 1 + item.below.size();
    QList<ListingEntry> entries;
    entries.reserve(count);
    for (FirstLevelItem& item : items) {
      entries.append(std::move(item.entry));
      entries.append(std::move(item.below));
      if (item.belowError) attributeFailure(*item.belowError, error);
    }
    return entries;
  }

 private:
  // The upper limit for one listing, with the calling thread included.
  static constexpr size_t kThreads = 4;

  // An item of the listed folder and, for a folder, the listing of what it holds.
  struct FirstLevelItem {
    ListingEntry entry;
    // This list and the error below are filled by the single thread that took the folder, and are
    // read only after all threads have been joined.
    QList<ListingEntry> below;
    std::optional<Error> belowError;
  };

  static void attributeFailure(const Error& failure, std::optional<Error>& error) {
    KC_LOG("", "Failed:NFileManager::attributesOfItemAtPath:error:[%s]", qUtf8Printable(failure.description));
    error = failure;
  }

  // Why the sync leaves the first-level item out (logged); nothing when it takes it.
  std::optional<LeftOutItem::Reason> leftOutForSync(const QString& child,
                                                    const std::optional<FileAttributes>& attributes,
                                                    const Error& failure, std::optional<Error>& error) const {
    // The order of the tests decides the reason. An item that can be neither written nor read is
    // reported as ReadOnly and leaves `error` unchanged; only the Unreadable case sets it.
    if (!source_.isWritableFile(child)) {
      KC_LOG("", "read only file:%s", qUtf8Printable(child));
      return LeftOutItem::Reason::ReadOnly;
    }
    if (!attributes) {
      attributeFailure(failure, error);
      return LeftOutItem::Reason::Unreadable;
    }
    if (attributes->ownerId == 0) {
      KC_LOG("", "system file:%s", qUtf8Printable(child));
      return LeftOutItem::Reason::SystemOwned;
    }
    return std::nullopt;
  }

  // The entry of one item of a folder; nothing when the sync leaves it out, the reason then going
  // to `leftOut`.
  std::optional<ListingEntry> entryOfItem(const QString& folder, const QString& name, bool forSync,
                                          std::optional<Error>& error,
                                          std::optional<LeftOutItem::Reason>* leftOut = nullptr) const {
    const QString child = childPath(folder, name);
    Error failure;
    const std::optional<FileAttributes> attributes = source_.attributesOfItem(child, failure);
    if (forSync) {
      const std::optional<LeftOutItem::Reason> reason = leftOutForSync(child, attributes, failure, error);
      // Also empties the caller's reason when the item is kept.
      if (leftOut) *leftOut = reason;
      if (reason) return std::nullopt;
    } else {
      // Built in one allocation: a line per item of the tree.
      KC_LOG_TEXT("", QString(QLatin1String("[childPath = ") % child % QLatin1String(", isDirectory = ") %
                              QChar(attributes && attributes->isDirectory ? u'1' : u'0') % u']'));
      // The failure is recorded but the entry is still built, so without forSync the result is
      // never empty. listFolder() relies on that.
      if (!attributes) attributeFailure(failure, error);
    }
    return entryFor(child, name, attributes);
  }

  std::vector<FirstLevelItem> listFirstLevel(const QString& path, bool forSync, std::optional<Error>& error,
                                             QList<LeftOutItem>* leftOut) const {
    std::vector<FirstLevelItem> items;
    const std::optional<QStringList> names = readFolder(source_, path, error);
    if (!names) return items;
    items.reserve(size_t(names->size()));
    for (const QString& name : *names) {
      if (isHiddenName(name)) continue;
      std::optional<LeftOutItem::Reason> reason;
      if (std::optional<ListingEntry> entry = entryOfItem(path, name, forSync, error, &reason))
        items.push_back({std::move(*entry), {}, {}});
      else if (leftOut && reason)
        leftOut->append({name, *reason});
    }
    return items;
  }

  // Fills in the trees of all first-level folders. `items` must not grow or shrink meanwhile,
  // since the threads hold pointers to its elements.
  void listBelow(std::vector<FirstLevelItem>& items) const {
    std::vector<FirstLevelItem*> folders;
    for (FirstLevelItem& item : items)
      if (item.entry.isDirectory) folders.push_back(&item);
    // The shared counter hands out each index once. A thread that finishes a small tree takes the
    // next folder, so one large tree does not hold up the others.
    std::atomic<size_t> next = 0;
    const auto listFolders = [&] {
      const AppLog::Batch logBatch;
      for (size_t i; (i = next++) < folders.size();)
        listFolder(folders[i]->entry.diskPath, folders[i]->below, folders[i]->belowError);
    };
    std::vector<std::thread> helpers;
    // Starts at 1 because the calling thread works too: twelve folders give three helpers, two
    // give one, and a single folder or none gives no helper.
    for (size_t i = 1; i < std::min(kThreads, folders.size()); ++i) helpers.emplace_back(listFolders);
    listFolders();
    // The helpers use this function's local variables, and list() reads their results next, so all
    // must have ended before the return.
    for (std::thread& helper : helpers) helper.join();
  }

  // Appends to the one list of its first-level folder, each entry before its contents, which gives
  // the depth-first order without a later sort. The sync rules are not applied at this depth.
  void listFolder(const QString& path, QList<ListingEntry>& entries, std::optional<Error>& error) const {
    const std::optional<QStringList> names = readFolder(source_, path, error);
    if (!names) return;
    for (const QString& name : *names) {
      if (isHiddenName(name)) continue;
      // The dereference is valid because forSync is false here.
      const ListingEntry entry = *entryOfItem(path, name, false, error);
      entries.append(entry);
      if (entry.isDirectory) {
        // A failure further down gets its own variable, so it can be told from one already met at
        // this level. It is then logged and stored, and the remaining names are still listed.
        std::optional<Error> inside;
        listFolder(entry.diskPath, entries, inside);
        if (inside) attributeFailure(*inside, error);
      }
    }
  }

  static ListingEntry entryFor(const QString& child, const QString& name,
                               const std::optional<FileAttributes>& attributes) {
    ListingEntry entry;
    entry.path = normalizationFormC(child);
    entry.name = normalizationFormC(name);
    entry.href = entry.path;
    // Keeps the spelling on disk for later system calls. On a file system that tells the normal
    // forms apart, the composed path may not name this item.
    entry.diskPath = child;
    if (attributes) {
      entry.isDirectory = attributes->isDirectory;
      entry.modDate = attributes->modificationDate;
      // Links, sockets, pipes and devices are special. The size is taken over for regular files
      // alone, as a folder's or link's own size is not content.
      entry.isSpecial = !attributes->isDirectory && !attributes->isRegularFile;
      if (!entry.isSpecial && !attributes->isDirectory) entry.size = attributes->size;
    }
    return entry;
  }

  const FileAttributeSource& source_;
};

}  // namespace

bool isHiddenName(const QString& name) { return name.startsWith(u'.'); }

QString temporaryDirectory() { return normalizationFormC(Paths::privateTemporaryDirectory()); }

QString temporaryFile() {
  // Without the empty check below, the result would be a path directly in the root folder: "/" and
  // the UUID.
  const QString folder = temporaryDirectory();
  return folder.isEmpty() ? QString() : folder + u'/' + UUIDString();
}

QString kestrumCloudLibraryPath() { return Paths::libraryDirectory() + u'/' + Bundle::bundleIdentifier(); }

quint64 fileSizeAtPath(const QString& path, std::optional<Error>& error, const std::atomic<bool>* cancelFlag,
                       const FileAttributeSource& source) {
  FolderWalk walk(
      source, cancelFlag, [](const FileAttributes& file) { return file.size; }, "fileSizeAtPath");
  return walk.total(path, error);
}

quint64 fileNumAtPath(const QString& path, std::optional<Error>& error, const std::atomic<bool>* cancelFlag,
                      const FileAttributeSource& source) {
  FolderWalk walk(
      source, cancelFlag, [](const FileAttributes&) { return quint64(1); }, "fileNumAtPath");
  return walk.total(path, error);
}

QList<ListingEntry> listOfDirectoryAtPath(const QString& path, std::optional<Error>& error,
                                          const FileAttributeSource& source) {
  return FolderListing(source).list(path, false, error);
}

QList<ListingEntry> listOfDirectoryAtPathForSync(const QString& path, std::optional<Error>& error,
                                                 const FileAttributeSource& source,
                                                 QList<LeftOutItem>* leftOut) {
  return FolderListing(source).list(path, true, error, leftOut);
}

bool setModificationDate(const QString& path, const QDateTime& date) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is; the seconds value beside it is then ignored.
  times[0].tv_nsec = UTIME_OMIT;
  // Milliseconds are dropped: a date of 1000.9 s is stored as 1000 s.
  times[1].tv_sec = date.toSecsSinceEpoch();
  times[1].tv_nsec = 0;
  // With flags 0 a symbolic link is followed, so the date goes to its target.
  return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

}  // namespace kc::Util
