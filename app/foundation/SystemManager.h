// Resource checks: the free space of the disk that holds "/" and the process's resident memory.
// Stateless; callable from any thread.
#pragma once

#include <QtGlobal>

namespace kc::SystemManager {

// Room that must stay free on the disk beyond what a download needs: 100 MiB.
inline constexpr quint64 kDiskMargin = 104857600;

// The bytes of "/" that the user may still fill; 0 (logged) when the file system cannot be asked.
quint64 disk_free_size();
// True when the disk has room for `size` bytes with the margin to spare: the free size is
// greater than size + kDiskMargin.
bool isLimitDisk(quint64 size);
// The same rule for a given free size.
bool isLimitDisk(quint64 size, quint64 freeSize);
// The resident memory of the process in bytes; -1 when it cannot be read.
qint64 use_memory_size();

}  // namespace kc::SystemManager
