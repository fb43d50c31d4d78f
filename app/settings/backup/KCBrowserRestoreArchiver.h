// The restore of a browser's data folder (setting type 1) from "backup.zip": Safari (browser
// type 0), Firefox (1) or Chrome (2), by the context's browser type. That one browser is quit
// first. A Chrome-kind item goes to the installed installation of the item's application name
// ("Chrome", "Chromium"), else to the current one. Another browser type fails with settings error 4 before
// anything is quit or moved, and leaves the context as it was.
//
// Thread safety: as KCRestoreArchiver.
#pragma once

#include "backup/KCRestoreArchiver.h"

namespace kc {

class KCBrowserRestoreArchiver : public KCRestoreArchiver {
 public:
  KCBrowserRestoreArchiver();

  std::optional<Error> restore() override;
};

}  // namespace kc
