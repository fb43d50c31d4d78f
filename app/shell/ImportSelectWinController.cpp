/*
 * Works out which browsers are installed, opens the radio dialog with a usable cell already chosen
 * and turns the chosen tag into the importer's browser type and application name. showDialog
 * prepares the view before it runs the session; clicks then change that same view until a button
 * ends the session with its result.
 */
#include "ImportSelectWinController.h"

#include "adapters/KCApplication.h"
#include "core/ChromeInstallations.h"

namespace kc {

InstalledBrowsers ImportSelectWinController::installedBrowsers() {
  InstalledBrowsers browsers{.safari = KCApplication::safariInstalled(),
                             .firefox = KCApplication::firefoxInstalled()};
  // Any installation not named "Chromium" counts as Chrome, and several of one name set the same
  // flag again.
  for (const ChromeInstallation& installation : ChromeInstallations::installed())
    (installation.name == applicationForTag(kChromiumTag) ? browsers.chromium : browsers.chrome) = true;
  return browsers;
}

int ImportSelectWinController::browserTypeForTag(int tag) {
  if (tag == kChromeTag || tag == kChromiumTag) return 2;
  if (tag == kFirefoxTag) return 1;
  return 0;
}

QString ImportSelectWinController::applicationForTag(int tag) {
  if (tag == kChromeTag) return QStringLiteral("Chrome");
  if (tag == kChromiumTag) return QStringLiteral("Chromium");
  return QStringLiteral("");
}

int ImportSelectWinController::showDialog(const InstalledBrowsers& installed) {
  view_.cellEnabled[0] = installed.safari;
  view_.cellEnabled[1] = installed.firefox;
  view_.cellEnabled[2] = installed.chrome;
  view_.cellEnabled[3] = installed.chromium;
  view_.importEnabled = installed.any();
  view_.selectedTag = kSafariTag;
  // Tags start at 1 and cells at 0: with only Firefox and Chromium installed, tag 2 finds
  // cellEnabled[1] and the search ends there. With no browser Safari's tag stays, but Import is
  // off.
  for (const int tag : {kSafariTag, kFirefoxTag, kChromeTag, kChromiumTag})
    if (view_.cellEnabled[tag - 1]) {
      view_.selectedTag = tag;
      break;
    }
  changed();
  return runSession();
}

void ImportSelectWinController::selectCell(int tag) {
  // The range test comes first because it guards the index after it.
  if (tag < kSafariTag || tag > kChromiumTag || !view_.cellEnabled[tag - 1]) return;
  view_.selectedTag = tag;
  changed();
}

void ImportSelectWinController::importButtonAction() {
  if (view_.importEnabled) finish(1);
}

void ImportSelectWinController::changed() {
  if (update_) update_();
}

}  // namespace kc
