/*
 * Turns the running flags of the folder sync and the settings backup into what the open cloud file
 * windows show. The static setters change one window's indicators, and the overrides apply them
 * across WinManager's list and then have each toolbar revalidated.
 */
#include "BrowserWindowHooks.h"

#include "Bundle.h"
#include "Dispatch.h"
#include "WinManager.h"

namespace kc {
namespace {

// A copy of the list: a window may close (and leave the list) while it is told.
template <typename Change>
void forEachWindow(const Change& change) {
  // The copied shared pointers also keep a window alive until the walk ends, even if it leaves the
  // list meanwhile.
  for (const std::shared_ptr<CloudFileWindow>& window :
       QList(WinManager::sharedInstance().cloudFileWinControllerArray()))
    change(*window);
}

}  // namespace

void BrowserWindowHooks::showSyncState(CloudFileWindow& window, bool running) {
  window.setSyncIndicator(running ? QStringLiteral("icon_117_32") : QStringLiteral("icon_125_32"), running);
}

void BrowserWindowHooks::showBackupState(CloudFileWindow& window, bool running) {
  window.setBackupIndicator(running ? QStringLiteral("icon_116_32") : QStringLiteral("icon_192_32"), running);
  window.setBackupStatusLabel(
      Bundle::mainBundle().localizedString(running ? QStringLiteral("backupTerminateToolbarItemMessage")
                                                   : QStringLiteral("backupStatusToolbarItemMessage")));
}

void BrowserWindowHooks::validateEveryToolbar() {
  forEachWindow([](CloudFileWindow& window) { window.validateToolbarItems(); });
}

void BrowserWindowHooks::cloudFileNeedsDisplay() {
  // The window list is read when the posted block runs, not at the call, and the block captures
  // nothing, so it does not need this object to exist by then.
  Dispatch::mainAsync([] { forEachWindow([](CloudFileWindow& window) { window.reloadFileViews(); }); });
}

void BrowserWindowHooks::showSyncRunning(bool running) {
  forEachWindow([running](CloudFileWindow& window) {
    showSyncState(window, running);
    window.validateToolbarItems();
  });
}

void BrowserWindowHooks::showBackupRunning(bool running) {
  forEachWindow([running](CloudFileWindow& window) {
    showBackupState(window, running);
    window.validateToolbarItems();
  });
}

}  // namespace kc
