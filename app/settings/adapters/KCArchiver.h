// What the settings module's zip archiver needs of the zip wrapper beyond its own operations.
// Extraction with a per-entry callback that can stop it is the wrapper's
// ZipArchive::UnzipFileTo(path, overWrite, block).
//
// Thread safety: as the wrapper: one archive object on one thread at a time.
#pragma once

class ZipArchive;

namespace kc::KCArchiver {

// The number of entries recorded in the central directory of the archive open for reading; 0
// when none is open or the count cannot be read.
unsigned long UnzipCountOfFiles(const ZipArchive& archive);

}  // namespace kc::KCArchiver
