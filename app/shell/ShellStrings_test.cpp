// The shipped string table has a text for every key that the start-up, the terms of use, the
// login, the account set-up, the quit and the status item show.
#include <gtest/gtest.h>

#include "Bundle.h"
#include "QtTestPrinters.h"

namespace kc {
namespace {

TEST(ShellStringsTest, EveryKeyOfStartUpLoginQuitAndTheStatusItemHasAText) {
  const Bundle bundle(KC_RESOURCES_DIR, "en_US");
  const char* const keys[] = {
      // titles and buttons
      "confirmDialogTitle", "errorDialogTitle", "ok", "yes", "no", "closeButtonMessageText",
      "useWebToolMessageText",
      // start-up and quit
      "downloadAgreementFailMessage", "fatalErrorMessage", "offlineErrorMessage",
      "syncTerminateConfirmMessage", "backupTerminateConfirmMessage",
      // login
      "autoLoginFailMessage", "changedMailAddressMessage2", "useOtherErrorMessage", "userSiteFailMessage",
      "inputLoginIDMessage", "inputPasswordMessage", "loginFailMessage", "savePasswordFailMessage",
      // account set-up
      "getContractInfoFailMessage", "accountStopMessage", "accountCloseMessage",
      "getStorageServerInfoFailMessage", "getStorageTicketFailMessage", "getBaseSettingInfoFailMessage",
      "getDeviceNameFailMessage", "storageLoginFailMessage", "makeInitialFolderFailMessage",
      // the status item's tooltips
      "appTitleTooltipMessage", "offlineTooltipMessage", "loginRequestTooltipMessage",
      "fileAccessTooltipMessage", "backupWorkAndSyncStopTooltipMessage", "syncStopTooltipMessage",
      "syncWorkAndBackupWorkTooltipMessage", "syncWorkTooltipMessage", "backupWorkTooltipMessage",
      "syncSccessTooltipMessage", "syncBeforeTooltipMessage"};
  for (const char* key : keys) {
    const QString text = bundle.localizedString(key);
    EXPECT_FALSE(text.isEmpty()) << key;
    EXPECT_NE(text, key) << key << " has no text";
  }
}

}  // namespace
}  // namespace kc
