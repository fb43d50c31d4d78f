// What a sync run leaves out, for the user: each item the run neither transfers nor removes on
// either side, by the path where the user finds it (a local path for what the local folder holds,
// a cloud path for what only the cloud's listing shows), and why. Its recorded state is kept, so
// that the run which syncs it again starts from what was last in sync.
//
// Thread safety: plain values; copies may be used on any thread.
#pragma once

#include <QList>
#include <QString>

namespace kc {

enum class SyncLeftOutReason {
  ReadOnly,           // a first-level item the user cannot write
  SystemOwned,        // a first-level item owned by the system (user id 0)
  Unreadable,         // a first-level item whose attributes cannot be read
  LinkOrSpecialFile,  // a symbolic link, FIFO, socket or device: never followed
  NameClash,          // several cloud items of one name, or a file and a folder
  NormalFormTwin,     // names that differ only in their Unicode normal form
  NotListed,          // a cloud folder the service cannot list
};

struct SyncLeftOutItem {
  QString path;
  SyncLeftOutReason reason;

  bool operator==(const SyncLeftOutItem&) const = default;
};

}  // namespace kc
