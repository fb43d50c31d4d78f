// The bandwidth limits each backend takes, in KiB per second: on storage type 1 (the Orvanta
// backend) both directions, at least 64; on the other type uploads only, at least 512. The login
// stores the lowest value as each limit's first value, and the preferences window refuses a lower
// one, so a value the login stored is never refused when the user enters it again.
//
// Thread safety: constants and pure functions; any thread.
#pragma once

#include <QtGlobal>

namespace kc {

inline constexpr qint64 kOrvantaStorageType = 1;

// Whether the user may limit downloads on the storage type's backend.
constexpr bool limitsDownloads(qint64 storageType) { return storageType == kOrvantaStorageType; }

// The lowest limit the storage type's backend takes.
constexpr int lowestBandLimit(qint64 storageType) { return limitsDownloads(storageType) ? 64 : 512; }

}  // namespace kc
