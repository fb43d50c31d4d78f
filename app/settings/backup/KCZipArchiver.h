// Packs a folder, or one file, into a zip archive and unpacks an archive into a folder, through
// the foundation's zip wrapper; the base of the backup and restore archivers.
//
// The settings archive "backup.zip" written here is a stored format that restores rely on:
// - deflate at the default level, no comment, no extra fields, attributes 0;
// - a folder target gives one entry per regular file at any depth, named by its path relative to
//   the folder with "/" separators and no leading "/"; folders get no entries of their own;
//   each folder's entries come in ascending order of their names' UTF-8 bytes, a sub-folder's
//   entries at the sub-folder's place (depth first, as "zip -r" walks a folder), so
//   "storage/x" comes before "storage.sqlite";
// - a single-file target gives one entry named by the file's last path component;
// - each entry's date field holds the file's modification time as whole seconds since 1980-01-01
//   00:00 local time (see ZipArchive.h), which unpacking gives back to the extracted file.
// Symbolic links, pipes, sockets and devices are skipped. Every failure after the start (an
// unreadable folder or file, a failed write, a stop) deletes the archive, so no partial archive
// is left behind; unpacking never removes what it has already extracted.
//
// Results: archive() and unarchive() return nothing on success, else the operation's first
// error, which the delegate has heard too: a settings error (KCError.h) or a file-system error
// (FileAttributeSource::kErrorDomain, errno code): 4 no archive path, 3 the archive exists and
// force is off, 2 nothing to pack or no archive to unpack, 5 a zip that cannot be made, written or
// read (also an empty folder target and an exception), 6 stopped.
//
// Each operation is one run of KCWorker.h. Callbacks arrive on the working thread before the
// handler returns: one didBeginArchiver, a progress report after each entry, at most one error,
// one didEndArchiver, then a last progress report with the name "", current equal to total and
// 100 percent. running() is true from before the first callback until after the last.
//
// Thread safety: one operation at a time per object, on the caller's thread (or on the global
// queue through startArchive()/startUnarchive()). stop() may be called from any thread; running()
// and aborted() may be read from any thread. Set the properties before starting.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

#include "Error.h"
#include "FileAttributeSource.h"
#include "backup/KCRun.h"
#include "backup/KCWorker.h"

class ZipArchive;

namespace kc {

class KCZipArchiver;

// Every method is optional: the defaults do nothing. The delegate is not owned.
class KCZipArchiverDelegate {
 public:
  virtual ~KCZipArchiverDelegate() = default;
  virtual void didBeginArchiver(KCZipArchiver* archiver) { (void)archiver; }
  virtual void didEndArchiver(KCZipArchiver* archiver) { (void)archiver; }
  // archiver:reportProgress:current:total:file:
  virtual void archiver(KCZipArchiver* archiver, float reportProgress, qint64 current, qint64 total,
                        const QString& file) {
    (void)archiver, (void)reportProgress, (void)current, (void)total, (void)file;
  }
  // archiver:reportError:
  virtual void archiver(KCZipArchiver* archiver, const Error& reportError) {
    (void)archiver, (void)reportError;
  }
};

class KCZipArchiver : public KCWorker {
 public:
  // A run of its own, until one is given.
  KCZipArchiver() : run_(std::make_shared<KCRun>()) {}

  const QString& archiveFilePath() const { return archiveFilePath_; }
  void setArchiveFilePath(const QString& path) { archiveFilePath_ = path; }
  const QString& targetPath() const { return targetPath_; }
  void setTargetPath(const QString& path) { targetPath_ = path; }
  bool forceArchive() const { return forceArchive_; }
  void setForceArchive(bool force) { forceArchive_ = force; }
  KCZipArchiverDelegate* delegate() const { return delegate_; }
  void setDelegate(KCZipArchiverDelegate* delegate) { delegate_ = delegate; }
  // The run the archiver works for: a stop of the run reaches the archiver too, also one that
  // came before the archiver started.
  const std::shared_ptr<KCRun>& run() const { return run_; }
  virtual void setRun(std::shared_ptr<KCRun> run) { run_ = std::move(run); }
  bool aborted() const { return aborted_ || run_->aborted(); }
  // Where local folders are listed and items looked at; the system's unless a test scripts it.
  // The source must outlive the archiver.
  const FileAttributeSource& fileAttributeSource() const { return *files_; }
  void setFileAttributeSource(const FileAttributeSource& source) { files_ = &source; }
  // Packs targetPath into archiveFilePath.
  std::optional<Error> archive();
  // Unpacks archiveFilePath into targetPath, replacing existing files. Entry names that would
  // leave the folder ("../x", absolute names) fail the operation.
  virtual std::optional<Error> unarchive();
  // The same on the global queue; return at once (the delegate hears the outcome). The object
  // must outlive the operation.
  void startArchive();
  void startUnarchive();
  // Asks the running operation to end after the current file; it then fails with error 6.
  virtual void stop();

 protected:
  // The packing work inside archive(); false, with the error reported, on failure.
  virtual bool _archive();

  void handleReportProgress(const QString& file);

 private:
  struct PendingEntry {
    QByteArray name;  // UTF-8, the entry name
    QString path;
  };

  // Lists the regular files below the folder into `entries`, in archive order, and counts every
  // item below it into total_; false, with the error reported, on an unreadable folder or a stop.
  bool collectDirectory(const QString& directoryPath, const QString& relativePath,
                        QList<PendingEntry>& entries);
  // Adds the file as one entry; false, with the error reported, when it cannot be read or written.
  bool addFile(ZipArchive& zip, const QString& path, const QString& name);
  void removeArchiveFile();
  // The unpacking work inside unarchive(); false, with the error reported, on failure.
  bool unpack();
  // Clears the stop flag, the counters and the error of an earlier operation.
  void beginOperation();
  void deliverDidBegin() override;
  void deliverDidEnd() override;
  void deliverError(const Error& error) override;

  QString archiveFilePath_;
  QString targetPath_;
  bool forceArchive_ = false;
  KCZipArchiverDelegate* delegate_ = nullptr;
  const FileAttributeSource* files_ = &FileAttributeSource::system();
  std::shared_ptr<KCRun> run_;
  std::atomic<bool> aborted_{false};
  quint64 current_ = 0;
  quint64 total_ = 0;
};

}  // namespace kc
