// Makes the backup archiver of a setting type: 1 KCBrowserBackupArchiver, 5
// KCMailerBackupArchiver, 12 KCiTunesBackupArchiver; null for any other type. The table from
// type to class name is built once per process and the class is found by its name.
//
// Thread safety: callable from any thread.
#pragma once

#include <memory>

#include "backup/KCBackupArchiver.h"
#include "core/KCSettingType.h"

namespace kc {

class KCBackupArchiverFactory {
 public:
  static std::unique_ptr<KCBackupArchiver> archiverForSettingType(KCSettingType type);
  // The type-1 archiver with its context's browser type set.
  static std::unique_ptr<KCBackupArchiver> browserArchiverForBrowserTypes(int browserType);
  // The type-5 archiver with its context's mailer type set.
  static std::unique_ptr<KCBackupArchiver> mailerArchiverForMailerTypes(int mailerType);
};

}  // namespace kc
