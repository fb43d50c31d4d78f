#include "ImportSelectWinController.h"

#include "adapters/KCApplication.h"

namespace kc {

InstalledBrowsers ImportSelectWinController::installedBrowsers() {
  return {.safari = KCApplication::safariInstalled(),
          .firefox = KCApplication::firefoxInstalled(),
          .chrome = KCApplication::chromeInstalled()};
}

int ImportSelectWinController::browserTypeForTag(int tag) {
  if (tag == kChromeTag) return 2;
  if (tag == kFirefoxTag) return 1;
  return 0;
}

int ImportSelectWinController::showDialog(const InstalledBrowsers& installed) {
  view_.cellEnabled[0] = installed.safari;
  view_.cellEnabled[1] = installed.firefox;
  view_.cellEnabled[2] = installed.chrome;
  view_.importEnabled = installed.any();
  view_.selectedTag = kSafariTag;
  for (const int tag : {kSafariTag, kFirefoxTag, kChromeTag})
    if (view_.cellEnabled[tag - 1]) {
      view_.selectedTag = tag;
      break;
    }
  changed();
  return runSession();
}

void ImportSelectWinController::selectCell(int tag) {
  if (tag < kSafariTag || tag > kChromeTag || !view_.cellEnabled[tag - 1]) return;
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
