#include "BrowserWindowHooks.h"

#include "Bundle.h"
#include "Dispatch.h"
#include "WinManager.h"

namespace kc {
namespace {

// A copy of the list: a window may close (and leave the list) while it is told.
template <typename Change>
void forEachWindow(const Change& change) {
  for (const std::shared_ptr<CloudFileWindow>& window :
       QList(WinManager::sharedInstance().cloudFileWinControllerArray()))
    change(*window);
}

}  // namespace

QString BrowserWindowHooks::backupStatusLabelKey(bool running) {
  return running ? QStringLiteral("backupTerminateToolbarItemMessage")
                 : QStringLiteral("backupStatusToolbarItemMessage");
}

void BrowserWindowHooks::cloudFileNeedsDisplay() {
  Dispatch::mainAsync([] { forEachWindow([](CloudFileWindow& window) { window.reloadFileViews(); }); });
}

void BrowserWindowHooks::showSyncRunning(bool running) {
  forEachWindow([running](CloudFileWindow& window) {
    window.setSyncIndicator(running ? kSyncRunningImage : kSyncIdleImage, running);
    window.validateToolbarItems();
  });
}

void BrowserWindowHooks::showBackupRunning(bool running) {
  const QString label = Bundle::mainBundle().localizedString(backupStatusLabelKey(running));
  forEachWindow([running, &label](CloudFileWindow& window) {
    window.setBackupIndicator(running ? kBackupRunningImage : kBackupIdleImage, running);
    window.setBackupStatusLabel(label);
    window.validateToolbarItems();
  });
}

}  // namespace kc
