// Where a cloud file stands with the folder sync, for the badges of the list and the identity of
// the icon view's items: 2 while the running sync uploads or downloads it; else 1 when its
// synchronised local copy is a regular file whose modification date is the cloud file's (to the
// second, as the sync compares them); else 0.
//
// Thread safety: any thread; it reads the file system and the sync's transfer lists under their
// locks.
#pragma once

#include <QDateTime>
#include <QString>

namespace kc::FileSyncState {

constexpr int kNone = 0;
constexpr int kInStep = 1;
constexpr int kSyncing = 2;

int of(const QString& cloudPath, const QDateTime& modDate);

// The 16-point badge of a state: "icon_33_16" in step, "icon_32_16" syncing, "" none.
QString overlayName(int state);

}  // namespace kc::FileSyncState
