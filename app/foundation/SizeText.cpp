/*
 * Picks a unit by repeated division by 1024 and formats the result.
 */
#include "SizeText.h"

namespace kc {

QString Util::humanReadableSize(quint64 bytes) {
  if (bytes <= 1022) return QString::asprintf("%llu Bytes", static_cast<unsigned long long>(bytes));
  float size = static_cast<float>(bytes) / 1024;
  // The limit is 1023, not 1024: 1047552 bytes are exactly 1023 KB and so already read "1.0 MB".
  if (size < 1023) return QString::asprintf("%1.1f KB", static_cast<double>(size));
  size /= 1024;
  if (size < 1023) return QString::asprintf("%1.1f MB", static_cast<double>(size));
  size /= 1024;
  return QString::asprintf("%1.1f GB", static_cast<double>(size));
}

}  // namespace kc
