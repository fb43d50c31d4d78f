// The safety backups on this computer: before a restore overwrites settings, the restore window
// backs up the types concerned without uploading them (BackupManager), into the library folder
// under the run's start time: {library}/{yyyyMMddHHmmss}/. Once a restore has succeeded, only the
// newest kKeptSafetyBackups of them stay.
//
// Thread safety: stateless; callable from any thread, one removal at a time.
#pragma once

#include <QDateTime>
#include <QString>

namespace kc::LocalSafetyBackups {

inline constexpr int kKeptSafetyBackups = 3;

// The folder name, below the library folder, of the safety backup started at that time.
QString folderName(const QDateTime& startDate);
// Whether a name of the library folder is one that a safety backup takes (a start time).
bool isFolderName(const QString& name);

// Removes every safety backup but the newest kKeptSafetyBackups; other entries of the library
// folder are never touched. Failures are logged.
void removeAllButNewest();

}  // namespace kc::LocalSafetyBackups
