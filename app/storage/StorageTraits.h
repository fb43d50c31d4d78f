// What a storage backend can do, as the windows need to know it, and the string-table keys of the
// texts that word its limits. Each backend gives its own value where it is registered with the
// Storage factory (StorageBackend::traits); windows read the account's through
// Storage::traits() and never look at the storage type number.
//
// A default value is the scripted HTTP storage's (listings hold finished items only, no cleanup of
// local copies, uploads alone limited, at 512 KiB/s at least), which is also what the windows see
// while no backend is registered for the account's storage type.
//
// Thread safety: a plain value; any thread.
#pragma once

namespace kc {

struct StorageTraits {
  // The backend lists files whose upload never finished (Storage::isUnfinishedUpload), which the
  // browser hides.
  bool listsUnfinishedUploads = false;
  // The status menu offers the cleanup of the account's local copies.
  bool offersCleanup = false;
  // Downloads can be limited as well as uploads.
  bool limitsDownloads = false;
  // The lowest bandwidth limit the backend takes, in KiB per second; the login stores it as each
  // limit's first value.
  int lowestBandLimit = 512;
  // The bandwidth page's label and the alert for a limit below the lowest.
  const char* bandLimitDefaultTextKey = "morvaneBandLimitDefaultText";
  const char* bandLimitInputErrorKey = "morvaneBandLimitInputErrorMessage";
  // A move, rename or restore that found the name taken: the key is the operation followed by
  // "SameNameFailMessage" and this suffix, and the message names the item this many times.
  const char* sameNameMessageSuffix = "_morvane";
  int sameNameMessageNameCount = 2;
};

}  // namespace kc
