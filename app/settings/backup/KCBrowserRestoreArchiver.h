// The restore of a browser's data folder (setting type 1) from "backup.zip": Safari (browser
// type 0), Firefox (1) or Chrome (2), by the context's browser type. That one browser is quit
// first. A Chrome-kind item goes to the folder of its own installation, ChromeInstallations::named()
// of the item's application name ("Chrome", "Chromium"; the current one for an item without a
// name), and only that installation is quit. Where this computer has no such installation, the
// item fails with settings error 9 ("Google Chrome がインストールまたは初期化されていません。",
// for Chromium the same words naming it), the text following the item's error text, and nothing
// is quit or moved: another browser's data is never replaced by this one's. Its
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
  // Fails the item: its browser is not on this computer.
  std::optional<Error> notInstalled(const QString& appName);
  std::optional<Error> restoreCookieValues();
};

}  // namespace kc
