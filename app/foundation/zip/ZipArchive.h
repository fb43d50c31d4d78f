// Writes a zip file entry by entry and extracts a zip file into a folder, over minizip.
//
// The 32-bit date-and-time field of each entry this class writes holds the file's modification
// time as whole seconds since Date1980() (1 January 1980 00:00, local time), not the packed
// MS-DOS form; extraction reads the field back the same way. The system's settings archives
// rely on this, so it must stay.
//
// Files are streamed through in chunks, never read whole. Extraction refuses entry names that
// are absolute, contain a ".." component or are not valid UTF-8, and never leaves a partly
// written file behind. It writes nothing when the sizes the entries declare add up to more than
// the free space of the target's file system, and stops at an entry that yields more than it
// declares.
//
// One object may write one archive and read another at the same time; both share the one
// password, which closing either clears. Not thread-safe.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ZipDeflater;
class ZipEntryReader;

class ZipArchive {
 public:
  // Problems are reported to the delegate, which is also asked before a file is overwritten.
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void ErrorMessage(const QString& msg) { (void)msg; }
    // True to overwrite the existing file, false to skip the entry.
    virtual bool OverWriteOperation(const QString& file) {
      (void)file;
      return true;
    }
  };

  // Called after each extracted entry with its name; setting *stop ends the extraction, which
  // then reports failure.
  using EntryBlock = std::function<void(const QString& name, bool* stop)>;

  // The bytes this user may still write on the file system that holds the path, or nothing when
  // that cannot be told.
  using FreeSpaceProbe = std::function<std::optional<uint64_t>(const QString& path)>;

  ZipArchive();
  // Closes the archives still open.
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Creates (or truncates) the zip file for writing.
  bool CreateZipFile2(const QString& zipFile);
  // The same, encrypting the entries (traditional zip encryption) with the password's UTF-8 bytes.
  bool CreateZipFile2(const QString& zipFile, const QString& Password);
  // Adds the file under the entry name; false when the file cannot be read whole or the entry
  // cannot be written.
  bool addFileToZip(const QString& file, const QString& newname);
  // False when no archive is being written.
  bool CloseZipFile2();

  bool UnzipOpenFile(const QString& zipFile);
  bool UnzipOpenFile(const QString& zipFile, const QString& Password);
  // Extracts every entry below the folder, creating sub-folders as needed. With overWrite
  // false an existing file is replaced only when the delegate agrees. True when every entry
  // was handled.
  bool UnzipFileTo(const QString& path, bool overWrite);
  // The same, calling the block after each entry that was extracted (not after a skipped one).
  bool UnzipFileTo(const QString& path, bool overWrite, const EntryBlock& block);
  // Streams the one entry of that name (as UnzipFileTo() names it below its folder) into the
  // file, replacing it; no other entry is read. Anything but Extracted is reported to the
  // delegate too. Missing and TooLarge (the entry declares more than maxSize bytes) leave the
  // file as it was; Failed (the archive, the entry or the file cannot be read or written whole)
  // leaves no file.
  enum class EntryExtraction { Extracted, Missing, TooLarge, Failed };
  EntryExtraction UnzipEntryTo(const QString& entryName, const QString& file, uint64_t maxSize);
  // True when no archive is open.
  bool UnzipCloseFile();

  void OutputErrorMessage(const QString& msg);
  bool OverWrite(const QString& file);
  QDateTime Date1980() const;

  // Where extraction learns the free space: the file system's own unless a test sets another.
  void setFreeSpaceProbe(FreeSpaceProbe probe) { _freeSpace = std::move(probe); }

  Delegate* delegate() const { return _delegate; }
  void setDelegate(Delegate* delegate) { _delegate = delegate; }

  // The minizip handle of the archive open for reading (null when none) and the password.
  void* unzFileHandle() const { return _unzFile; }
  const QString& password() const { return _password; }

 private:
  // The entry date field for a time: whole seconds since Date1980().
  uint32_t dateFieldFor(const QDateTime& date) const;
  // False, with the error reported, when the entries' declared sizes add up to more than the free
  // space below the path.
  bool fitsBelow(const QString& path);
  // The current entry's name as extraction uses it, and its date field; false, with the reason
  // reported, when its header cannot be read or the name is unsafe. `raw` gets the stored name.
  bool currentEntryName(QString* name, QByteArray* raw, unsigned long* dosDate);
  // Copies the open entry to the file and closes the entry; on failure the file is removed.
  bool extractEntry(ZipEntryReader& entry, const QString& fullPath, unsigned long dosDate);

  void* _zipFile = nullptr;
  // Shared by the entries written, made with the first.
  std::unique_ptr<ZipDeflater> _deflater;
  void* _unzFile = nullptr;
  QString _password;
  Delegate* _delegate = nullptr;
  FreeSpaceProbe _freeSpace;
};
