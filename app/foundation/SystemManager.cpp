/*
 * Asks the system for free disk space and resident memory. The one-argument isLimitDisk() passes
 * disk_free_size() to the other, so a failed query, which yields 0, reads as no room.
 */
#include "SystemManager.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "AppLog.h"

namespace kc::SystemManager {

quint64 disk_free_size() {
  struct statvfs status {};
  if (statvfs("/", &status) != 0) {
    KC_LOG("", "Failed:statvfs[%s]", std::strerror(errno));
    return 0;
  }
  // f_bavail leaves out blocks reserved for privileged users and is counted in units of f_frsize,
  // not f_bsize.
  return quint64(status.f_bavail) * quint64(status.f_frsize);
}

bool isLimitDisk(quint64 size) { return isLimitDisk(size, disk_free_size()); }

bool isLimitDisk(quint64 size, quint64 freeSize) {
  // Written so that no sum can wrap around for sizes near the top of the range.
  return freeSize > size && freeSize - size > kDiskMargin;
}

qint64 use_memory_size() {
  std::ifstream statm("/proc/self/statm");
  qint64 totalPages = 0;
  qint64 residentPages = 0;
  // The first field is read only to reach the second, the resident pages.
  if (!(statm >> totalPages >> residentPages)) return -1;
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return -1;
  return residentPages * qint64(pageSize);
}

}  // namespace kc::SystemManager
