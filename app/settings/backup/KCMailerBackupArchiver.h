// The backup of a mail program's data folder (setting type 5) as "backup.zip": Mail (mailer type
// 0) or Thunderbird (1), by the context's mailer type. Another mailer type fails with settings
// error 4 and leaves the context as it was.
//
// Thread safety: as KCZipArchiver.
#pragma once

#include "backup/KCBackupArchiver.h"

namespace kc {

class KCMailerBackupArchiver : public KCBackupArchiver {
 public:
  KCMailerBackupArchiver();

  std::optional<Error> backup() override;
};

}  // namespace kc
