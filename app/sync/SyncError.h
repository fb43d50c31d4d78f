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
}  // namespace SyncCode

}  // namespace kc
