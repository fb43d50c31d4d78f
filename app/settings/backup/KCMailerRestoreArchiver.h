// The restore of a mail program's data folder (setting type 5) from "backup.zip": Mail (mailer
// type 0) or Thunderbird (1), by the context's mailer type. That one program is quit first.
// Another mailer type fails with settings error 4 before anything is quit or moved, and leaves
// the context as it was.
//
// Thread safety: as KCRestoreArchiver.
#pragma once

#include "backup/KCRestoreArchiver.h"

namespace kc {

class KCMailerRestoreArchiver : public KCRestoreArchiver {
 public:
  KCMailerRestoreArchiver();

  std::optional<Error> restore() override;
};

}  // namespace kc
