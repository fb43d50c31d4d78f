// The failures of a sync run that are its own rather than the storage layer's: domain
// "SyncManager". Storage and file failures keep their own domains.
#pragma once

#include <QString>

namespace kc {

namespace SyncDomain {
inline const QString kSync = QStringLiteral("SyncManager");
}  // namespace SyncDomain

namespace SyncCode {
// The state file could not be written; the old one stays.
constexpr int kStateWriteFailed = -1;
// A root's local folder is missing; the root is left out of the run.
constexpr int kLocalFolderMissing = -2;
}  // namespace SyncCode

}  // namespace kc
