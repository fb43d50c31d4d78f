#include "StorageUsageLine.h"

#include "ObjectFormat.h"
#include "SizeText.h"

namespace kc {

qint64 storageCapacityBytes(const QString& capacityGiB) {
  bool parsed = false;
  const qint64 gib = capacityGiB.trimmed().toLongLong(&parsed);
  // Shifting more than 33 bits of GiB left by 30 would overflow the signed byte count.
  return parsed && gib > 0 && gib < (qint64(1) << 33) ? gib << 30 : 0;
}

StorageUsageLine storageUsageLine(quint64 usedBytes, const QString& capacityGiB) {
  const qint64 capacity = storageCapacityBytes(capacityGiB);
  StorageUsageLine line;
  line.percent = capacity > 0 ? double(usedBytes) / double(capacity) * 100 : 0;
  line.text = formatObjects(QStringLiteral("%@ / %@"),
                            {Util::humanReadableSize(usedBytes), Util::humanReadableSize(quint64(capacity))});
  return line;
}

}  // namespace kc
