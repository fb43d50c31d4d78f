// The size text of the user interface. Thread-safe.
#pragma once

#include <QString>
#include <QtGlobal>

namespace kc::Util {

// "%llu Bytes" up to 1022 bytes; above, the count in single precision divided by 1024 as
// "%1.1f KB" while below 1023, else divided again as "%1.1f MB" while below 1023, else divided
// once more as "%1.1f GB" (no larger unit). So 1023 bytes read "1.0 KB".
QString humanReadableSize(quint64 bytes);

}  // namespace kc::Util
