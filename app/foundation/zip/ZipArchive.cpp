/*
 * Writes and reads zip files through two separate minizip handles. For writing, an archive is
 * created, files are added through a ZipEntryWriter, and closing completes it. For reading, an
 * opened archive is either extracted whole, after its declared sizes are compared with the free
 * space, or searched for one entry; both ways vet names in currentEntryName() and copy data in
 * extractEntry(). The read handle has a single current entry, which each walk over the archive
 * moves.
 */
#include "zip/ZipArchive.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <limits>

#include "AppLog.h"
#include "FileManagerUtil.h"
#include "zip/ZipEntryReader.h"
#include "zip/ZipEntryWriter.h"

namespace {

constexpr unsigned kReadChunkSize = 4096;

// Entry names must stay below the target folder and be text (a NUL would cut the path short).
bool isSafeEntryName(const QByteArray& rawName, QString* name) {
  // Stateless makes a sequence cut off at the end an error, instead of being held back for more
  // input.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  *name = decoder.decode(rawName);
  if (decoder.hasError() || name->isEmpty() || name->contains(QChar(0))) return false;
  // Done before the checks, so that a\..\b is seen as a/../b and refused. Only a whole component
  // counts: a..b passes.
  name->replace(u'\\', u'/');
  if (name->startsWith(u'/')) return false;
  const QStringList components = name->split(u'/');
  return !components.contains(QStringLiteral(".."));
}

// statvfs of the path, or of its nearest existing parent for a folder not made yet.
std::optional<uint64_t> fileSystemFreeSpace(const QString& path) {
  // Made absolute so that the climb ends at the root at the latest. For /data/new/sub with only
  // /data present, it stops at /data.
  QString existing = QFileInfo(path).absoluteFilePath();
  while (!QFileInfo::exists(existing) && existing != u'/') existing = QFileInfo(existing).path();
  struct statvfs status {};
  if (statvfs(QFile::encodeName(existing).constData(), &status) != 0) return std::nullopt;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
  // give 4096000 bytes. Both are widened before multiplying.
  return uint64_t(status.f_bavail) * uint64_t(status.f_frsize);
}

}  // namespace

ZipArchive::ZipArchive() : _freeSpace(fileSystemFreeSpace) {}

ZipArchive::~ZipArchive() {
  CloseZipFile2();
  UnzipCloseFile();
}

bool ZipArchive::CreateZipFile2(const QString& zipFile) {
  // An archive still being written is finished before its handle is replaced.
  if (_zipFile) zipClose(_zipFile, nullptr);
  _zipFile = zipOpen(QFile::encodeName(zipFile).constData(), APPEND_STATUS_CREATE);
  return _zipFile != nullptr;
}

bool ZipArchive::CreateZipFile2(const QString& zipFile, const QString& Password) {
  _password = Password;
  return CreateZipFile2(zipFile);
}

bool ZipArchive::addFileToZip(const QString& file, const QString& newname) {
  if (!_zipFile) return false;
  QFile source(file);
  if (!source.open(QIODevice::ReadOnly)) return false;
  const QDateTime modified = QFileInfo(source).lastModified();
  // A file without a valid modification time is stamped with the current time.
  const uint32_t dateField = dateFieldFor(modified.isValid() ? modified : QDateTime::currentDateTime());
  if (!_deflater) _deflater = std::make_unique<ZipDeflater>();
  return ZipEntryWriter(_zipFile, *_deflater, newname.toUtf8(), dateField, _password.toUtf8()).write(source);
}

// For example, 2 January 1980 00:00 gives 86400, while a date in 1979 gives a negative count and
// is raised to 1.
uint32_t ZipArchive::dateFieldFor(const QDateTime& date) const {
  // The unsigned field reaches from 1980 to 2116; a time outside stays at the nearest end instead
  // of wrapping round to the other. 0 reads back as "no date", so the earliest is one second.
  return uint32_t(std::clamp<qint64>(Date1980().secsTo(date), 1, std::numeric_limits<uint32_t>::max()));
}

bool ZipArchive::CloseZipFile2() {
  _password.clear();
  if (!_zipFile) return false;
  // zipClose writes the central directory, without which readers cannot list the entries, so its
  // result decides success.
  const bool closed = zipClose(_zipFile, nullptr) == ZIP_OK;
  _zipFile = nullptr;
  return closed;
}

bool ZipArchive::UnzipOpenFile(const QString& zipFile) {
  if (_unzFile) unzClose(_unzFile);
  _unzFile = unzOpen(QFile::encodeName(zipFile).constData());
  if (!_unzFile) return false;
  unz_global_info globalInfo{};
  // The count serves the log only; failing to get it does not fail the open.
  if (unzGetGlobalInfo(_unzFile, &globalInfo) == UNZ_OK)
    KC_LOG("", "%d entries in the zip file", int(globalInfo.number_entry));
  return true;
}

bool ZipArchive::UnzipOpenFile(const QString& zipFile, const QString& Password) {
  _password = Password;
  return UnzipOpenFile(zipFile);
}

bool ZipArchive::UnzipFileTo(const QString& path, bool overWrite) { return UnzipFileTo(path, overWrite, {}); }

bool ZipArchive::UnzipFileTo(const QString& path, bool overWrite, const EntryBlock& block) {
  if (!fitsBelow(path)) return false;
  bool success = true;
  const QByteArray password = _password.toUtf8();
  // fitsBelow() has moved the current entry, so the walk must go back to the first.
  int ret = unzGoToFirstFile(_unzFile);
  if (ret != UNZ_OK) OutputErrorMessage(QStringLiteral("Failed"));
  do {
    ZipEntryReader entry(_unzFile);
    if (!entry.open(password)) {
      OutputErrorMessage(QStringLiteral("Error occurs"));
      success = false;
      break;
    }
    QString name;
    QByteArray rawName;
    unsigned long dosDate = 0;
    if (!currentEntryName(&name, &rawName, &dosDate)) {
      success = false;
      break;
    }
    const bool isDirectory = rawName.endsWith('/') || rawName.endsWith('\\');
    const QString fullPath = QDir(path).filePath(name);
    // A file's parent folder is made here as well, since an archive may hold files without entries
    // for their folders.
    QDir().mkpath(isDirectory ? fullPath : QFileInfo(fullPath).path());

    // The delegate is asked last, and only about a file that already exists when overWrite is
    // false.
    const bool skip = !overWrite && !isDirectory && QFileInfo::exists(fullPath) && !OverWrite(fullPath);
    if (!skip && !isDirectory && !extractEntry(entry, fullPath, dosDate)) {
      success = false;
      break;
    }
    // Needed for folders and skipped files, which never went through extractEntry(), before the
    // archive moves to its next entry.
    entry.close();
    // Folder entries reach the block too.
    if (!skip && block) {
      bool stop = false;
      block(name, &stop);
      if (stop) {
        // Marking failure also keeps the check after the loop from reporting a stopped extraction
        // as an archive error, as ret is still UNZ_OK here.
        success = false;
        break;
      }
    }
    ret = unzGoToNextFile(_unzFile);
  } while (ret == UNZ_OK);

  // Running out of entries ends the loop normally; any other result is a damaged archive.
  if (success && ret != UNZ_END_OF_LIST_OF_FILE) {
    OutputErrorMessage(QStringLiteral("Failed"));
    success = false;
  }
  return success;
}

ZipArchive::EntryExtraction ZipArchive::UnzipEntryTo(const QString& entryName, const QString& file,
                                                     uint64_t maxSize) {
  if (!_unzFile) return EntryExtraction::Failed;
  // Entries are tried in archive order and the first match wins. A refused name met before the
  // match ends the search as Failed.
  for (int ret = unzGoToFirstFile(_unzFile); ret == UNZ_OK; ret = unzGoToNextFile(_unzFile)) {
    QString name;
    QByteArray rawName;
    unsigned long dosDate = 0;
    if (!currentEntryName(&name, &rawName, &dosDate)) return EntryExtraction::Failed;
    // Compares the converted name, so an entry stored as a\b.txt is found as a/b.txt.
    if (name != entryName) continue;
    const std::optional<uint64_t> size = ZipEntryReader::declaredSize(_unzFile);
    if (!size) {
      OutputErrorMessage(QStringLiteral("Error occurs while getting file info"));
      return EntryExtraction::Failed;
    }
    // Checked before the target file is opened, which is why a refusal leaves it untouched. With
    // maxSize 100, an entry of 100 bytes passes and one of 101 does not.
    if (*size > maxSize) {
      OutputErrorMessage(QStringLiteral("Refused: the entry %1 declares %2 bytes, more than %3")
                             .arg(name)
                             .arg(*size)
                             .arg(maxSize));
      return EntryExtraction::TooLarge;
    }
    ZipEntryReader entry(_unzFile);
    if (!entry.open(_password.toUtf8())) {
      OutputErrorMessage(QStringLiteral("Error occurs"));
      return EntryExtraction::Failed;
    }
    return extractEntry(entry, file, dosDate) ? EntryExtraction::Extracted : EntryExtraction::Failed;
  }
  OutputErrorMessage(QStringLiteral("No entry %1").arg(entryName));
  return EntryExtraction::Missing;
}

bool ZipArchive::currentEntryName(QString* name, QByteArray* raw, unsigned long* dosDate) {
  unz_file_info fileInfo{};
  // The first call only learns the length of the name; the second fills a buffer of the right
  // size.
  int ret = unzGetCurrentFileInfo(_unzFile, &fileInfo, nullptr, 0, nullptr, 0, nullptr, 0);
  // One byte more than the name, for the terminator: a.txt needs 6 bytes, and the chop below
  // brings it back to 5. Working by length keeps a NUL inside the name visible to the name check.
  QByteArray rawName(qsizetype(fileInfo.size_filename) + 1, '\0');
  if (ret == UNZ_OK)
    ret = unzGetCurrentFileInfo(_unzFile, &fileInfo, rawName.data(), uLong(rawName.size()), nullptr, 0,
                                nullptr, 0);
  if (ret != UNZ_OK) {
    OutputErrorMessage(QStringLiteral("Error occurs while getting file info"));
    return false;
  }
  rawName.chop(1);
  if (!isSafeEntryName(rawName, name)) {
    OutputErrorMessage(QStringLiteral("Refused unsafe entry name: %1").arg(QString::fromUtf8(rawName)));
    return false;
  }
  *raw = rawName;
  *dosDate = fileInfo.dosDate;
  return true;
}

bool ZipArchive::fitsBelow(const QString& path) {
  uint64_t total = 0;
  // An entry whose header cannot be read is left for the extraction to report.
  for (int ret = unzGoToFirstFile(_unzFile); ret == UNZ_OK; ret = unzGoToNextFile(_unzFile)) {
    const std::optional<uint64_t> size = ZipEntryReader::declaredSize(_unzFile);
    if (!size) break;
    // The sum stops at the maximum instead of wrapping round, which would make a huge archive look
    // small. With 5 left below the maximum, an entry of 10 sets the total to the maximum.
    total = *size > std::numeric_limits<uint64_t>::max() - total ? std::numeric_limits<uint64_t>::max()
                                                                 : total + *size;
  }
  const std::optional<uint64_t> free = _freeSpace(path);
  // Unknown free space does not block extraction, and an exact fit is accepted.
  if (!free || total <= *free) return true;
  OutputErrorMessage(
      QStringLiteral("Refused: the archive expands to %1 bytes, %2 are free").arg(total).arg(*free));
  return false;
}

bool ZipArchive::extractEntry(ZipEntryReader& entry, const QString& fullPath, unsigned long dosDate) {
  QFile output(fullPath);
  if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    OutputErrorMessage(QStringLiteral("Failed to write file"));
    return false;
  }
  char buffer[kReadChunkSize];
  bool copied = true;
  for (;;) {
    const int read = entry.read(buffer, kReadChunkSize);
    if (read < 0) {
      OutputErrorMessage(QStringLiteral("Failed to reading zip file"));
      copied = false;
      break;
    }
    if (read == 0) break;
    // A short write counts as a failure too.
    if (output.write(buffer, read) != read) {
      OutputErrorMessage(QStringLiteral("Failed to write file"));
      copied = false;
      break;
    }
  }
  // The content is whole only when it matches the entry's CRC.
  if (copied && !entry.close()) {
    OutputErrorMessage(QStringLiteral("Failed to reading zip file"));
    copied = false;
  }
  // QFile buffers its writes, so a full disk may show only here.
  if (copied && !output.flush()) {
    OutputErrorMessage(QStringLiteral("Failed to write file"));
    copied = false;
  }
  // Closed before the file is removed or dated, so that no late write changes the modification
  // time set below.
  output.close();
  if (!copied) {
    output.remove();
    return false;
  }
  // A field of 86400 gives 2 January 1980; 0 leaves the time of extraction. Failing to set the
  // time is only logged, and the file stays.
  if (dosDate != 0 && !kc::Util::setModificationDate(fullPath, Date1980().addSecs(qint64(dosDate))))
    KC_LOG("", "Failed to set attributes");
  return true;
}

bool ZipArchive::UnzipCloseFile() {
  _password.clear();
  if (!_unzFile) return true;
  const bool closed = unzClose(_unzFile) == UNZ_OK;
  // Forgotten even when closing failed, so the destructor does not close the handle again.
  _unzFile = nullptr;
  return closed;
}

void ZipArchive::OutputErrorMessage(const QString& msg) {
  if (_delegate) _delegate->ErrorMessage(msg);
}

bool ZipArchive::OverWrite(const QString& file) {
  // Without a delegate the answer is yes, so existing files are then replaced.
  return _delegate ? _delegate->OverWriteOperation(file) : true;
}

// The common origin for writing and reading the date field; changing it would shift the times of
// archives already written.
QDateTime ZipArchive::Date1980() const { return QDateTime(QDate(1980, 1, 1), QTime(0, 0)); }
