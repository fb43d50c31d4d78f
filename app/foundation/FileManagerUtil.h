// The application's places on disk and the walks over local folders: recursive size, count and
// listing with a cancel flag. The listing for the folder sync leaves out, at its first level,
// items the user cannot change.
//
// Walks never follow symbolic links: a link counts 0 and is listed as an item of size 0, so a
// link to a parent folder cannot make a walk loop. Hidden items (names starting with ".") are
// skipped at every level. A folder's entries are taken in the byte order of their names.
//
// Every failure is logged. The out error is cleared on entry and keeps the last failure met;
// the operations still return what they gathered. Stateless; callable from any thread. The
// listings walk the trees below the first level on a few threads of their own, which ask the
// attribute source at once.
#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <optional>

#include "Error.h"
#include "FileAttributeSource.h"
#include "ListingEntry.h"

namespace kc::Util {

// The application's temporary folder, private to the user (see Paths::privateTemporaryDirectory),
// in normal form C. Empty, after logging, when it cannot be made or is not safe to use.
QString temporaryDirectory();
// A new path named by a fresh UUID inside temporaryDirectory(); nothing is created. Empty when
// there is no temporary folder.
QString temporaryFile();
// The application's folder in the user's library folder: <library folder>/<bundle identifier>.
// Not created.
QString kestrumCloudLibraryPath();

// Whether the walks take a name for a hidden item, which they skip: it starts with ".".
bool isHiddenName(const QString& name);

// Sets the modification date of a file or folder, to the whole second; false when the kernel
// refuses.
bool setModificationDate(const QString& path, const QDateTime& date);

// The byte size of all files at or below the path (a file: its own size). The cancel flag is
// tested on entry to every folder: once set, no further folder is entered and the walk returns
// what it summed; set before the call, the result is 0 and nothing is read.
quint64 fileSizeAtPath(const QString& path, std::optional<Error>& error,
                       const std::atomic<bool>* cancelFlag = nullptr,
                       const FileAttributeSource& source = FileAttributeSource::system());
// The number of files at or below the path (a file counts 1, folders and links 0); the same walk.
quint64 fileNumAtPath(const QString& path, std::optional<Error>& error,
                      const std::atomic<bool>* cancelFlag = nullptr,
                      const FileAttributeSource& source = FileAttributeSource::system());

// Every item below the folder, depth first: each folder's entry directly followed by the entries
// of its contents. An item whose attributes cannot be read is kept without a date and with size
// 0; an unreadable folder contributes nothing below it.
QList<ListingEntry> listOfDirectoryAtPath(const QString& path, std::optional<Error>& error,
                                          const FileAttributeSource& source = FileAttributeSource::system());
// The same listing for the folder sync. At the first level only, it also leaves out items whose
// attributes cannot be read, items the user cannot write ("read only file") and items owned by
// user id 0 ("system file"); the trees below kept folders are listed as above. `leftOut`, when
// given, receives the first-level items left out, with the reason.
QList<ListingEntry> listOfDirectoryAtPathForSync(
    const QString& path, std::optional<Error>& error,
    const FileAttributeSource& source = FileAttributeSource::system(), QList<LeftOutItem>* leftOut = nullptr);

}  // namespace kc::Util
