// The shipped string table has a text for every key that the start-up, the terms of use, the
// login, the account set-up, the quit, the status item and its menu, the periodic timers and the
// status windows, the client update, the restore window, the import window, the settings import
// run, and the preferences window with its file sync page, its backup page and the manual backup
// show.
#include <gtest/gtest.h>

#include "Bundle.h"
#include "QtTestPrinters.h"
#include "StringTableChecks.h"

namespace kc {
namespace {

TEST(ShellStringsTest, EveryKeyTheShellShowsHasAText) {
  const Bundle bundle(KC_RESOURCES_DIR, "en_US");
  testing::expectEveryKeyHasAText(
      bundle,
      {// titles and buttons
       "confirmDialogTitle", "errorDialogTitle", "ok", "yes", "no", "closeButtonMessageText",
       "useWebToolMessageText",
       // start-up and quit
       "downloadAgreementFailMessage", "fatalErrorMessage", "offlineErrorMessage",
       "syncTerminateConfirmMessage", "backupTerminateConfirmMessage",
       // login
       "autoLoginFailMessage", "changedMailAddressMessage2", "useOtherErrorMessage", "userSiteFailMessage",
       "inputLoginIDMessage", "inputPasswordMessage", "loginFailMessage", "savePasswordFailMessage",
       "removePasswordFailMessage",
       // account set-up
       "getContractInfoFailMessage", "accountStopMessage", "accountCloseMessage",
       "getStorageServerInfoFailMessage", "getStorageTicketFailMessage", "getBaseSettingInfoFailMessage",
       "getDeviceNameFailMessage", "storageLoginFailMessage", "storageLoginFailReasonMessage",
       "storageEnginePortTakenMessage", "makeInitialFolderFailMessage",
       // the status item's tooltips
       "appTitleTooltipMessage", "offlineTooltipMessage", "loginRequestTooltipMessage",
       "fileAccessTooltipMessage", "backupWorkAndSyncStopTooltipMessage", "syncStopTooltipMessage",
       "syncWorkAndBackupWorkTooltipMessage", "syncWorkTooltipMessage", "backupWorkTooltipMessage",
       "syncSccessTooltipMessage", "syncBeforeTooltipMessage",
       // the periodic timers
       "online", "offline", "accountStopMessage2", "accountCloseMessage2",
       // the sync status, progress and message windows and the backup toolbar image
       "syncStatusWindowTitle", "syncStatusUploadTitle", "syncStatusDownloadTitle",
       "syncRunningStatusWinMessage", "syncStoppingStatusWinMessage", "perSec", "progressWindowTitle",
       "cancel", "desktopMessageWindowTitle", "backupConfirmDialogTitle", "backupTerminateButtonMessage",
       // what the sync leaves out, in the sync status window
       "syncLeftOutTitle", "syncLeftOutItemColumnTitle", "syncLeftOutReasonColumnTitle",
       "syncLeftOutReadOnlyReason", "syncLeftOutSystemOwnedReason", "syncLeftOutUnreadableReason",
       "syncLeftOutLinkOrSpecialFileReason", "syncLeftOutNameClashReason", "syncLeftOutNormalFormTwinReason",
       "syncLeftOutNotListedReason",
       // the status menu, its commands and the logout
       "usedAmountMenuText", "stopSyncMenuItemTitle", "resumeStopMenuItemTitle", "noBackupMessageText",
       "syncLogoutConfirmMessage", "backupLogoutConfirmMessage", "logoutConfirmMessage",
       "statusMenuOpenTitle", "statusMenuNewWindowTitle", "statusMenuMessageTitle",
       "statusMenuDeviceInfoTitle", "statusMenuUserSiteTitle", "statusMenuSyncStatusTitle",
       "statusMenuSettingBackupTitle", "statusMenuBrowseBackupTitle", "statusMenuImportBackupTitle",
       "statusMenuRestoreBackupTitle", "statusMenuCleanupTitle", "statusMenuPreferenceTitle",
       "statusMenuCheckUpdateTitle", "statusMenuHelpTitle", "statusMenuAgreementTitle",
       "statusMenuLogoutTitle", "statusMenuQuitTitle", "applicationMenuTitle",
       // the client update
       "updaterInformationMessage", "foundUpdaterMessage", "notFoundUpdaterMessage",
       "updaterDownloadErrorMessage", "updaterLaunchErrorMessage", "updaterSavedMessage",
       "updaterSourceErrorMessage", "updaterPackageErrorMessage", "updaterTooLargeMessage",
       // the settings restore run and the backup download
       "restoreConfirmWindowTitle", "restoreConfirmMessage", "restoreMenuItemTitle",
       "restoreDuplicateWarningMessageText", "backupRunningConfirmMessage", "restoreProgressWindowTitle",
       "restoreProgressTitleMessage", "backupProgressTextMessage2", "restoreForBackupErrorMessage",
       "downloadProcessTextMessage", "downloadRestoreDataErrorMessage", "restoreProgressTextMessage",
       "restoreStopConfirmMessage", "stop", "downloadBackupConfirmMessageText",
       "downloadDuplicateWarningMessageText", "restoreDownloadProgressWindowTitle",
       "restoreDownloadProgressTextMessage", "restoreErrorBalloonMessage", "restoreFinishBalloonMessage",
       "restoreResultWindowTitle", "restoreResultTypeColumnTitle", "restoreResultResultColumnTitle",
       "KCResultTypeSuccess", "KCResultTypeFailure",
       // the settings import run and its dialogs
       "importConfirmWindowTitle", "importConfirmMessage", "importConfirmButtonTitle",
       "importSelectWindowTitle", "importSelectMessage", "importProgressWindowTitle",
       "downloadImportDataErrorMessage", "downloadImportDataErrorReasonMessage", "importFailMessage",
       "importFailReasonMessage", "importSuccessMessage", "importErrorBalloonMessage",
       "importFinishBalloonMessage",
       // the restore window
       "restoreWindowTitle", "restoreDeviceColumnTitle", "restoreInitMessage", "restoreBackupLabel",
       "restoreGroupsLabel", "restoreBasicCheckTitle", "restoreBrowserCheckTitle", "restoreNetworkCheckTitle",
       "restoreNotInBackupMessage", "restoreAddressbookCheckTitle", "restoreMailFormatText",
       "restoreMailFormatText2", "restoreiTunesFormatText", "restoreiTunesFormatText2", "restoreButtonTitle",
       "restoreDownloadButtonTitle",
       // the import window
       "importWindowTitle", "importWindowDeviceColumnTitle", "importWindowInitMessage",
       "importWindowDateColumnTitle", "importWindowKindColumnTitle", "importWindowApplicationColumnTitle",
       "importWindowVersionColumnTitle", "importWindowImportButtonTitle",
       // the preferences window, its general, bandwidth and account pages
       "preferenceWindowTitle", "generalToolbarItemLabel", "fileSyncToolbarItemLabel",
       "backupToolbarItemLabel", "bandWidthLimitToolbarItemLabel", "accountToolbarItemLabel",
       "displayDesktopMessageButtonTitle", "launchAtLoginButtonTitle", "useMonochromeIconButtonTitle",
       "informationViewButtonTitle", "downloadBandLimitTitle", "uploadBandLimitTitle",
       "noBandLimitRadioTitle", "bandLimitRadioTitle", "orvantaBandLimitDefaultText",
       "morvaneBandLimitDefaultText", "orvantaBandLimitInputErrorMessage",
       "morvaneBandLimitInputErrorMessage", "accountLoginIDLabel", "accountDeviceNameLabel",
       "accountCloudPlanLabel", "changePasswordButtonTitle", "trashButtonTitle", "extFilterButtonTitle",
       // the backup page, the manual backup and its dialogs
       "backupCheckButtonTitle", "backupIntervalLabel", "backupIntervalUnitLabel", "backupItemsLabel",
       "backupItemUnavailableFormat", "backupLocalStepName", "backupNoDeviceIdMessage",
       "backupFolderNotAFolderMessage", "backupFolderNotEmptiedMessage", "backupNoAddressBookMessage",
       "backupNoNetworkServiceMessage", "revertDefaultButtonTitle", "backupNowButtonTitle",
       "lastAutoBackupDateLabel", "lastManualBackupDateLabel", "backupIntervalInputMessage",
       "backupForCleanupErrorMessageText", "backupConfirmMessage", "backupDuplicateWarningMessageText",
       "backupProgressWindowTitle", "backupProgressTextMessage", "backupStopConfirmMessage",
       "backupResultWindowTitle", "backupResultTypeColumnTitle", "backupResultResultColumnTitle",
       // the preferences' file sync page and its default sync folder dialog
       "syncStartAtLaunchCheckTitle", "syncIntervalLabel", "syncIntervalNoneItemTitle",
       "syncIntervalMinutesItemTitle", "syncBoxTitle", "confirmDefaultSyncFolderButtonTitle",
       "userPathBoxTitle", "userFolderCheckColumnTitle", "userFolderPathColumnTitle",
       "addUserFolderButtonTitle", "deleteUserFolderButtonTitle", "userFolderDialogTitle",
       "userFolderRootErrorMessage", "userFolderDuplicateErrorMessage", "userFolderParentErrorMessage",
       "userFolderStandardFolderErrorMessage", "userFolderDuplicateNameErrorMessage",
       "userFolderMkdirErrorMessage", "defaultSyncFolderWindowTitle", "defaultSyncFolderMessage"});
}

// The balloon at a settings run's end while other work keeps the icon busy tells that the run
// has finished, not that it failed.
TEST(ShellStringsTest, TheBalloonsOverOtherWorkSpeakOfNoFailure) {
  const Bundle bundle(KC_RESOURCES_DIR, "en_US");
  for (const char* key : {"restoreErrorBalloonMessage", "importErrorBalloonMessage"}) {
    const QString text = bundle.localizedString(key);
    EXPECT_TRUE(text.contains("finished")) << key;
    EXPECT_FALSE(text.contains("error", Qt::CaseInsensitive)) << key;
  }
}

}  // namespace
}  // namespace kc
