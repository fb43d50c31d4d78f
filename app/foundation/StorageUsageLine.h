// The storage usage line of a cloud file window's bottom bar: "used / capacity" in the size
// format of the user interface, and the bar's value from 0 to 100.
//
// Thread safety: a pure function; any thread.
#pragma once

#include <QString>
#include <QtGlobal>

namespace kc {

struct StorageUsageLine {
  QString text;
  double percent = 0;

  bool operator==(const StorageUsageLine&) const = default;
};

// The account's capacity in bytes from its whole number of GiB as the account server gives it; 0
// for a capacity of 0 or less, one that is no number or one too large to count in bytes.
qint64 storageCapacityBytes(const QString& capacityGiB);

// capacityGiB is the account's capacity as the account server gives it, a whole number of GiB.
// A capacity of 0 or less, or one that is no number, leaves the bar at 0 (and reads as 0 bytes).
StorageUsageLine storageUsageLine(quint64 usedBytes, const QString& capacityGiB);

}  // namespace kc
