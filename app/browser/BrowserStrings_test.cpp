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
       // the preview pane's lines
       "previewKindTitle", "previewModDateTitle", "previewSizeTitle", "previewImageSizeTitle",
       // the transfers: the pickers, the progress window, the questions and the failures
       "downloadDialogTitle", "downloadDialogPrompt", "uploadDialogTitle", "uploadDialogPrompt",
       "uploadFilesMenuText", "uploadFolderMenuText", "directoryNotExistMessage", "cloudTopFolderName",
       "alertListMoreFormat", "preparationText", "remainingText", "secondText", "minuteText", "hourText",
       "cancel", "downloadConfirmMessage", "notDownloadConfirmMessage", "downloadFileFailMessage",
       "uploadConfirmMessage", "uploadIncompleteConfirmMessage", "notUploadConfirmMessage",
       "uploadFileFailMessage", "storageOverErrorMessage", "invalidFileNameMessage",
       "overFilePathLengthMessage",
       // the file operations
       "shredConfirmMessage", "shredAllConfirmMessage", "shredAllFailMessage", "userSiteFailMessage"});
  // Texts that take values, with that many placeholders: the location's or the item's name or
  // path, once or the same name two or three times.
  const struct {
    const char* key;
    int placeholders;
  } formats[] = {
      {"searchPlaceholder", 1},
      {"propertyWindowTitle", 1},
      {"openFileFailMessage", 1},
      {"moveFailMessage", 1},
      {"moveSameNameFailMessage_orvan", 3},
      {"moveSameNameFailMessage_morvane", 2},
      {"removeFileFailMessage", 1},
      {"renameFailMessage", 1},
      {"renameSameNameFailMessage_orvan", 3},
      {"renameSameNameFailMessage_morvane", 2},
      {"restoreFailMessage", 1},
      {"restoreSameNameFailMessage_orvan", 3},
      {"restoreSameNameFailMessage_morvane", 2},
      {"shredFailMessage", 1},
  };
  for (const auto& [key, placeholders] : formats) {
    const QString text = bundle.localizedString(key);
    EXPECT_NE(text, key) << key << " has no text";
    for (int n = 1; n <= 4; ++n)
      EXPECT_EQ(text.contains(QString("%%1").arg(n)), n <= placeholders) << key << " %" << n;
  }
}

}  // namespace
}  // namespace kc
