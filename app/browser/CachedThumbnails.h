// The cached thumbnail of a cloud item whose path stops naming it (moved, deleted): its entry,
// keyed by the path and Storage::kThumbnailSuffix, leaves the thumbnail cache with its file.
//
// Thread safety: any thread (the cache locks itself).
#pragma once

#include <QString>

namespace kc {

void dropCachedThumbnail(const QString& cloudPath);

}  // namespace kc
