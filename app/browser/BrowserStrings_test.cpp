// The shipped string table has a text for every key that the cloud file window, its list view,
// its cells, the properties window and the transfers show.
#include <gtest/gtest.h>

#include "Bundle.h"
#include "QtTestPrinters.h"
#include "StringTableChecks.h"

namespace kc {
namespace {

TEST(BrowserStringsTest, EveryKeyTheBrowserShowsHasAText) {
  const Bundle bundle(KC_RESOURCES_DIR, "en_US");
  testing::expectEveryKeyHasAText(
      bundle,
      {// the online guard, the sync button and its alerts
       "errorDialogTitle", "offlineErrorMessage", "ok", "confirmDialogTitle", "syncConfirmMessage", "yes",
       "no", "syncForCleanupErrorMessageText",
       // new folder
       "newFolderName", "mkNewFolderFailMessage",
       // opening files
       "checkSyncFileErrorMessage", "openOrDownloadMessageText", "openButtonMessageText",
       "downloadButtonMessageText",
       // the bottom bar and the toolbar's labels
       "online", "offline", "backupStatusToolbarItemMessage", "backupTerminateToolbarItemMessage",
       "resumeStopMenuItemTitle", "stopSyncMenuItemTitle", "stoppingSyncMenuItemTitle",
       "prevToolbarItemLabel", "nextToolbarItemLabel", "upToolbarItemLabel", "downloadToolbarItemLabel",
       "uploadToolbarItemLabel", "iconViewMenuItemTitle", "listViewMenuItemTitle",
       // the list's columns
       "nameColumnTitle", "placeColumnTitle", "sizeColumnTitle", "kindColumnTitle", "modDateColumnTitle",
       // the properties window
       "propertyKindTitle", "propertyPlaceTitle", "propertySizeTitle", "propertyModDateTitle",
       // the menu bar, the context menus and the toolbar's other items
       "fileMenuTitle", "editMenuTitle", "viewMenuTitle", "goMenuTitle", "columnsMenuTitle", "sortMenuTitle",
       "newWindowMenuItemTitle", "newFolderMenuItemTitle", "openMenuItemTitle", "openWithMenuItemTitle",
       "propertyMenuItemTitle", "sharedLinkMenuItemTitle", "closeWindowMenuItemTitle", "cutMenuItemTitle",
       "pasteMenuItemTitle", "renameMenuItemTitle", "deleteMenuItemTitle", "restoreMenuItemTitle",
       "shredMenuItemTitle", "shredAllMenuItemTitle", "toolbarMenuItemTitle", "addressbarMenuItemTitle",
       "previewMenuItemTitle", "showPreviewMenuTitle", "hidePreviewMenuTitle", "reloadMenuItemTitle",
       "syncStatusToolbarItemLabel", "messageToolbarItemLabel", "deviceInfoToolbarItemLabel",
       "settingToolbarItemLabel", "terminateToolbarItemLabel", "preferenceToolbarItemLabel",
       // the transfers: the pickers, the progress window, the questions and the failures
       "downloadDialogTitle", "downloadDialogPrompt", "uploadDialogTitle", "uploadDialogPrompt",
       "uploadFilesMenuText", "uploadFolderMenuText", "directoryNotExistMessage", "preparationText",
       "remainingText", "secondText", "minuteText", "hourText", "cancel", "downloadConfirmMessage",
       "notDownloadConfirmMessage", "downloadFileFailMessage", "uploadConfirmMessage",
       "uploadIncompleteConfirmMessage", "notUploadConfirmMessage", "uploadFileFailMessage",
       "storageOverErrorMessage", "invalidFileNameMessage", "overFilePathLengthMessage"});
  // Texts that take a value: the location's name, the item's name.
  for (const char* key : {"searchPlaceholder", "propertyWindowTitle"}) {
    EXPECT_TRUE(bundle.localizedString(key).contains("%1")) << key;
  }
}

}  // namespace
}  // namespace kc
