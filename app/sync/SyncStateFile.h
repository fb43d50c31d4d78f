// The bytes of the state file "sync.plist": an XML property list, written here directly (keys in
// sorted order, so equal states give equal files) and read back directly when it has exactly the
// layout written here. A state of ten thousand paths is read and written on every run, and the
// generic property-list code, which builds a tree of values first, cost more than the whole scan
// of the folder. A file in any other layout (another writer, the binary form) is left to the
// generic reader: readStateFile() then answers nullopt.
//
// Thread safety: reentrant.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <optional>

#include "SyncEntry.h"

namespace kc {

// One side of one root: root-relative path to the entry recorded for it.
using RootState = QHash<QString, SyncEntry>;
// Root key (a local or a cloud folder path) to that side of the root.
using StateRoots = QHash<QString, RootState>;

// Writes the file's bytes to the open device; false when a write failed.
bool writeStateFile(const StateRoots& roots, QIODevice& device);
std::optional<StateRoots> readStateFile(const QByteArray& bytes);

}  // namespace kc
