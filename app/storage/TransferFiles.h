// The local files of a single-file transfer: temporary files that never outlive the operation,
// and the last step of a download, which puts the finished file in place of the local one.
//
// Thread safety: stateless apart from each TemporaryFile, which belongs to one operation.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kc::TransferFiles {

// A temporary file that is removed when this object goes, whatever way the operation ended. A
// file already moved away is left alone; a failed removal is logged.
class TemporaryFile {
 public:
  explicit TemporaryFile(QString path) : path_(std::move(path)) {}
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const QString& path() const { return path_; }

 private:
  QString path_;
};

// A fresh hidden file name in the folder of `target` ending in `suffix`, so that the file can be
// renamed into place; the name does not grow with the target's, which may already be as long as
// a name can be.
QString besideTarget(const QString& target, const char* suffix);

// Writes finished downloads through to the disk before they are put in place, and learns whether
// the disk took each whole: a write-back error that no one has taken yet shows here, however the
// file was written. Several files are flushed together, by one sync of each file system they are
// on (a flush of the disk's cache for all, where each file's fdatasync would flush it once a
// file), each file's own wait then reporting its write-back errors. Per path, in order, the
// reason (logged) the disk did not take it, or nothing.
QList<std::optional<QString>> flushToDisk(const QStringList& paths);

// Puts a finished download in place: flushes `downloadedPath` to the disk (unless the caller
// has, `flushed`), moves whatever is at `localPath` to the user's Trash and renames the download
// into its place. The reason it failed (logged), or nothing: a download the disk failed to write
// (the flush reports it) is not put in place and the old file stays; so does an old file the
// Trash refuses, never replaced without a copy kept (the reason names the Trash and its refusal);
// when the rename fails, the downloaded file stays where it was, and the old file comes back from
// the Trash.
std::optional<QString> replaceLocalFile(const QString& downloadedPath, const QString& localPath,
                                        bool flushed = false);

// For benchmarks only, which measure what the flush costs: while set, flushToDisk() flushes
// nothing and reports every file taken. The product never sets it.
void skipFlushForBenchmark(bool skip);

}  // namespace kc::TransferFiles
