// The restore of a browser's data folder (setting type 1) from "backup.zip": Safari (browser
// type 0), Firefox (1) or Chrome (2), by the context's browser type. That one browser is quit
// first. A Chrome-kind item goes to the folder ChromeInstallations::forApplication() chooses for
// the item's application name ("Chrome", "Chromium"), and only that installation is quit. Its
// cookie values, saved beside the archive, are then encrypted again with this computer's key
// (ChromeCookieValues.h); when any cookie value of the restored folder still cannot be read here
// (no saved values, or they could not be written), the folder stays restored but the item fails
// with settings error 5. Another browser type fails with settings error 4 before anything is quit
// or moved, and leaves the context as it was.
//
// Thread safety: as KCRestoreArchiver.
#pragma once

#include "backup/KCRestoreArchiver.h"

namespace kc {

class KCBrowserRestoreArchiver : public KCRestoreArchiver {
 public:
  KCBrowserRestoreArchiver();

  std::optional<Error> restore() override;

 private:
  std::optional<Error> restoreCookieValues();
};

}  // namespace kc
