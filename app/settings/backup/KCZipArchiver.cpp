/*
 * Packs a file or folder into a zip, or unpacks one, as a KCWorker run that reports to a delegate.
 * archive() and unarchive() first clear the last run's state, then hand their steps to perform().
 * Packing lists the whole tree before it creates the zip, so the total is known at the first
 * progress report and a listing error leaves no partial archive. stop() sets a flag that the loops
 * poll between entries. Failing steps report their own error, and the base keeps the first.
 */
#include "backup/KCZipArchiver.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "AppLog.h"
#include "Dispatch.h"
#include "FileAttributeSource.h"
#include "adapters/KCArchiver.h"
#include "adapters/KCObjectExtensions.h"
#include "core/KCError.h"
#include "zip/ZipArchive.h"

namespace kc {
namespace {

Error kcError(int code) { return KCExtensions::errorWithKCErrorCode(code); }

Error fileSystemError(int code, const QString& path) {
  return Error{FileAttributeSource::kErrorDomain, code,
               QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(std::strerror(code)), path)};
}

// The wrapper's complaints (an unsafe entry name, a damaged entry) go to the log.
class LoggingZipDelegate : public ZipArchive::Delegate {
 public:
  void ErrorMessage(const QString& msg) override { KC_LOG("", "%s", qUtf8Printable(msg)); }
};

}  // namespace

std::optional<Error> KCZipArchiver::archive() {
  beginOperation();
  return perform([this] { return _archive(); });
}

bool KCZipArchiver::_archive() {
  if (archiveFilePath_.isEmpty()) {
    handleReportError(kcError(KCErrorInvalidParameter));
    return false;
  }
  const FileAttributeSource& files = *files_;
  Error failure;
  // Readable attributes mean that something is already at the path. Without forceArchive_ the run
  // ends before any clean-up, so the existing file stays.
  if (files.attributesOfItem(archiveFilePath_, failure)) {
    if (!forceArchive_) {
      handleReportError(kcError(KCErrorFileExists));
      return false;
    }
    if (::unlink(QFile::encodeName(archiveFilePath_).constData()) != 0)
      handleReportError(fileSystemError(errno, archiveFilePath_));
  }
  const QString parent = QFileInfo(archiveFilePath_).absolutePath();
  if (!QFileInfo(parent).isDir()) {
    std::error_code created;
    std::filesystem::create_directories(QFile::encodeName(parent).toStdString(), created);
    if (created) {
      handleReportError(fileSystemError(created.value(), parent));
      return false;
    }
  }

  const std::optional<FileAttributes> target = files.attributesOfItem(targetPath_, failure);
  if (!target) {
    // A missing target becomes the settings error for a file not found; other failures pass on the
    // file system's own error.
    if (failure.code != ENOENT) {
      handleReportError(failure);
      return false;
    }
    KC_LOG("", "%s", qUtf8Printable(targetPath_));
    handleReportError(kcError(KCErrorFileNotFound));
    return false;
  }

  QList<PendingEntry> entries;
  if (target->isDirectory) {
    if (!collectDirectory(targetPath_, QString(), entries)) return false;
    // total_ counts names, so zero means an empty folder, which is a failure rather than an empty
    // zip.
    if (total_ == 0) {
      handleReportError(kcError(KCErrorInternal));
      return false;
    }
  } else {
    // The single file keeps its bare name. total_ stays 0, so its only progress report is the
    // final one, 100 percent with both counts 0.
    entries.append({QFileInfo(targetPath_).fileName().toUtf8(), targetPath_});
  }

  ZipArchive zip;
  LoggingZipDelegate zipDelegate;
  zip.setDelegate(&zipDelegate);
  if (!zip.CreateZipFile2(archiveFilePath_)) {
    handleReportError(kcError(KCErrorInternal));
    return false;
  }
  bool packed = true;
  for (const PendingEntry& entry : entries) {
    // Leaves packed true; the zip is closed first and the abort is reported after that.
    if (aborted()) break;
    const QString name = QString::fromUtf8(entry.name);
    if (!addFile(zip, entry.path, name)) {
      packed = false;
      break;
    }
    if (target->isDirectory) handleReportProgress(name);
  }
  // The close runs whatever happened before, but its failure is reported only when packing had
  // gone well.
  if (!zip.CloseZipFile2() && packed) {
    KC_LOG("", "Failed:ZipArchive::CloseZipFile2[%s]", qUtf8Printable(archiveFilePath_));
    handleReportError(kcError(KCErrorInternal));
    packed = false;
  }
  if (packed && aborted()) {
    handleReportError(kcError(KCErrorAborted));
    packed = false;
  }
  // After the close, so that a partial zip is not left behind.
  if (!packed) removeArchiveFile();
  return packed;
}

bool KCZipArchiver::collectDirectory(const QString& directoryPath, const QString& relativePath,
                                     QList<PendingEntry>& entries) {
  const FileAttributeSource& files = *files_;
  Error failure;
  const std::optional<QStringList> names = files.contentsOfDirectory(directoryPath, failure);
  if (!names) {
    KC_LOG("", "Failed:NSFileManager::contentsOfDirectoryAtPath:error:[%s]",
           qUtf8Printable(failure.description));
    handleReportError(failure);
    return false;
  }
  // Folders and skipped items count as well. With a.txt and sub/b.txt the total is 3 (a.txt, sub,
  // b.txt), while two files report progress: 33.3 and 66.7 percent.
  total_ += quint64(names->size());
  // Name order, whatever order the file system lists them in, so that the same folder always
  // gives the same archive.
  QList<QByteArray> sortedNames;
  // Sorted by UTF-8 bytes, not by locale, so B comes before a.
  for (const QString& name : *names) sortedNames << name.toUtf8();
  std::sort(sortedNames.begin(), sortedNames.end());
  for (const QByteArray& utf8Name : sortedNames) {
    const QString name = QString::fromUtf8(utf8Name);
    if (aborted()) {
      handleReportError(kcError(KCErrorAborted));
      return false;
    }
    const QString path = directoryPath + u'/' + name;
    const QString relative = relativePath.isEmpty() ? name : relativePath + u'/' + name;
    const std::optional<FileAttributes> attributes = files.attributesOfItem(path, failure);
    if (!attributes) {
      KC_LOG("", "Failed:NSFileManager::attributesOfItemAtPath:error:[%s]",
             qUtf8Printable(failure.description));
      handleReportError(failure);
      return false;
    }
    if (attributes->isDirectory) {
      // Folders get no entry of their own; files carry them in names such as sub/b.txt, and an
      // empty folder is missing from the zip.
      if (!collectDirectory(path, relative, entries)) return false;
    } else if (attributes->isRegularFile) {
      entries.append({relative.toUtf8(), path});
    } else {
      KC_LOG("", "skipped, not a regular file:%s", qUtf8Printable(path));
    }
  }
  return true;
}

bool KCZipArchiver::addFile(ZipArchive& zip, const QString& path, const QString& name) {
  if (zip.addFileToZip(path, name)) return true;
  KC_LOG("", "Failed:ZipArchive::addFileToZip:newname:[%s]", qUtf8Printable(path));
  // Tell an unreadable file from a failed write, so the delegate learns which file it was.
  const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    handleReportError(fileSystemError(errno, path));
    return false;
  }
  ::close(descriptor);
  // The file opens, so the failure is put down to the zip side.
  handleReportError(kcError(KCErrorInternal));
  return false;
}

void KCZipArchiver::removeArchiveFile() {
  if (::unlink(QFile::encodeName(archiveFilePath_).constData()) == 0 || errno == ENOENT) return;
  // Saved at once, because logging may change errno.
  const int code = errno;
  KC_LOG("", "Failed:NSFileManager::removeItemAtPath:error:[%s]", qUtf8Printable(archiveFilePath_));
  handleReportError(fileSystemError(code, archiveFilePath_));
}

std::optional<Error> KCZipArchiver::unarchive() {
  beginOperation();
  return perform([this] { return unpack(); });
}

bool KCZipArchiver::unpack() {
  if (!QFileInfo::exists(archiveFilePath_)) {
    handleReportError(kcError(KCErrorFileNotFound));
    return false;
  }
  ZipArchive zip;
  LoggingZipDelegate zipDelegate;
  zip.setDelegate(&zipDelegate);
  if (!zip.UnzipOpenFile(archiveFilePath_)) {
    handleReportError(kcError(KCErrorInternal));
    return false;
  }
  total_ = KCArchiver::UnzipCountOfFiles(zip);
  const bool unpacked = zip.UnzipFileTo(targetPath_, true, [this](const QString& name, bool* stop) {
    handleReportProgress(name);
    *stop = aborted();
    // Reported inside the callback, so that if the unpacking then returns false, the internal
    // error below comes second and is dropped.
    if (aborted()) handleReportError(kcError(KCErrorAborted));
  });
  if (!unpacked) handleReportError(kcError(KCErrorInternal));
  return unpacked;
}

// Runs before perform(), so a stop() from the begin callback on is kept, while an earlier one is
// cleared.
void KCZipArchiver::beginOperation() {
  aborted_ = false;
  current_ = 0;
  total_ = 0;
  forgetError();
}

// The block holds a bare this, so the archiver must outlive it. The returned error is dropped;
// callers learn it from the delegate or error().
void KCZipArchiver::startArchive() {
  Dispatch::async([this] { archive(); });
}

void KCZipArchiver::startUnarchive() {
  Dispatch::async([this] { unarchive(); });
}

void KCZipArchiver::stop() { aborted_ = true; }

void KCZipArchiver::deliverDidBegin() {
  if (delegate_) delegate_->didBeginArchiver(this);
}

// The closing report follows the end callback, after failed runs too, and gives total_ for both
// counts whatever was reached.
void KCZipArchiver::deliverDidEnd() {
  if (!delegate_) return;
  delegate_->didEndArchiver(this);
  current_ = total_;
  delegate_->archiver(this, 100.0f, qint64(total_), qint64(total_), QStringLiteral(""));
}

void KCZipArchiver::handleReportProgress(const QString& file) {
  if (!delegate_) return;
  ++current_;
  // Packing counts folders in the total, so the percentage stays below 100 until the end.
  const float percent = total_ == 0 ? 100.0f : float(current_) / float(total_) * 100.0f;
  delegate_->archiver(this, percent, qint64(current_), qint64(total_), file);
}

void KCZipArchiver::deliverError(const Error& error) {
  if (delegate_) delegate_->archiver(this, error);
}

}  // namespace kc
