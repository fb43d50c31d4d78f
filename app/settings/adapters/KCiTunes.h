// The device backups found in the iTunes folder and the music application's playlists, as
// JSON-ready records.
//
//   backupObject    one record per folder directly inside the iTunes folder that holds an
//                   "Info.plist" dictionary, in folder name order, with exactly the fourteen keys
//                   of kKCiTunesBackupKeys: a date becomes its ISO 8601 text, any other value its
//                   text, a missing key "". A folder without a readable "Info.plist" is skipped.
//   playlistObject  playlist name to its track names in order, over every source; a later playlist
//                   of the same name replaces the earlier one.
//
// Exported only; nothing imports them.
//
// Thread safety: no state of its own; runs on the caller's thread.
#pragma once

#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "MusicApplication.h"

namespace kc {

inline constexpr const char* kKCiTunesBackupKeys[] = {"Build Version",
                                                      "Device Name",
                                                      "Display Name",
                                                      "GUID",
                                                      "ICCID",
                                                      "IMEI",
                                                      "Last Backup Date",
                                                      "Phone Number",
                                                      "Product Type",
                                                      "Product Version",
                                                      "Serial Number",
                                                      "Target Identifier",
                                                      "Target Type",
                                                      "Unique Identifier"};

class KCiTunes {
 public:
  // The music application: the shared one unless a test installed another.
  static std::shared_ptr<MusicApplication> itunesApplication() { return MusicApplication::shared(); }

  QVariantList backupObject() const;
  QVariantMap playlistObject() const;
};

}  // namespace kc
