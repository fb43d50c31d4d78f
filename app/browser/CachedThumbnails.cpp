/*
 * Removes a cloud path's thumbnail from the cache under its suffixed key.
 */
#include "CachedThumbnails.h"

#include "Storage.h"
#include "ThumbnailFileManager.h"

namespace kc {

void dropCachedThumbnail(const QString& cloudPath) {
  ThumbnailFileManager::sharedInstance().delList(cloudPath + Storage::kThumbnailSuffix, true);
}

}  // namespace kc
