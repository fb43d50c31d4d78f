// A sync root's cloud folder that is gone from the service (removed from another device or the
// web) is made again, as the account set-up makes the top-level folders: the folder that should
// hold it is listed, and when no entry of any kind bears its name, a folder is made there without
// a date. A folder on the way that is gone too (/UserFolder) is made first, the same way.
//
// Thread safety: reentrant; runs on the caller's thread with the given Storage.
#pragma once

#include <QString>

#include "Storage.h"

namespace kc {

enum class MissingCloudFolder {
  // Every folder on the way is listed where it should be: the folder is there.
  Present,
  // A missing folder was made: the folder is new and empty.
  MadeAgain,
  // A missing folder could not be made (logged).
  NotMade,
  // A folder on the way could not be listed (logged): the service may be out of reach.
  Unlisted,
};
MissingCloudFolder makeMissingCloudFolder(Storage& storage, const QString& cloudPath);

}  // namespace kc
