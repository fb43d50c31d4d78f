// Fetches an exported item of another device from its cloud folder into a local folder for its
// importer: only the files the importer reads (KCImporter::itemFiles()), so that an item costs this
// computer no more than those, whatever else its folder holds (the report page, anything another
// device put there).
//
// fetch(), in order, before anything is written:
// 1. lists the item folder;
// 2. refuses (kImportItemTooLarge) a file the importer reads that is larger than its cap, or is a
//    folder;
// 3. refuses (kImportItemNoSpace) when the files' listed sizes (their stored bytes, no fewer than
//    what is written) together exceed `availableBytes`, the free space of the local folder's file
//    system (availableBytes());
// then makes the local folder (0700; kImportItemNoFolder when it cannot) and downloads each file under its
// name with its listed size, which the download holds it to. A file the item lacks is not fetched: the
// importer reports it missing. On a failure after step 3 the local folder may hold part of the files; the
// caller removes it.
//
// Thread safety: runs on the caller's thread with the storage object, which it uses alone;
// availableBytes() is callable from any thread.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "Error.h"
#include "backup/KCImporter.h"

namespace kc {

class Storage;

namespace ImportItemFetch {

inline constexpr const char* kErrorDomain = "ImportItemFetch";
enum Code : int {
  kImportItemTooLarge = 1,
  kImportItemNoSpace = 2,
  kImportItemNoFolder = 3,
};

// nullopt once the files are fetched; else why not: one of the codes above, or the storage
// object's error of the listing or of a download.
std::optional<Error> fetch(Storage& storage, const QString& itemPath, const QString& localFolder,
                           const QList<KCImporterFile>& files, quint64 availableBytes);

// The bytes an unprivileged program may still write on the file system that holds `folder` (or
// its nearest existing parent); 0 when it cannot be told.
quint64 availableBytes(const QString& folder);

}  // namespace ImportItemFetch
}  // namespace kc
