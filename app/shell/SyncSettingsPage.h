// The file sync page of the preferences window: whether a sync runs at start-up, the interval of
// the periodic sync, which of the five standard folders take part, and the user folders, each
// synchronised with "/UserFolder/<its last name>" in the cloud. Every control writes its key the
// moment it changes and synchronises the user defaults; every change of the synchronised folders
// ends with the watcher's updateWatchDir(). The widget view (SyncSettingsPageView) only reads
// display(); tests drive the page without one.
//
// Keys: syncStartAtLaunch, syncInterval (minutes; the pop-up's tags 0, 60, 90, 120, 180; 0 no
// periodic sync), syncDocuments (tag 0), syncPhotos (1), syncMusic (3), syncMovies (4),
// syncDesktop (5), and userPathInfoList (entries {"path": the folder in normal form C, "check": 1
// or 0}, read once at awakeFromNib and written back after every change).
//
// updateToolbar(), from the account's base settings ("disable" hides): the start-at-launch box by
// "sync_startup", each folder box by its setting ("document", "photo", "music", "animation",
// "desktop"), the folder group when all five are disabled, the user folder group by "folder";
// the states from the keys.
//
// A folder that leaves the sync (a standard folder unchecked, a user folder unchecked or
// removed) has its two records dropped from the folder sync's state file, through the sync
// (SyncManager::removeStateRoots, asked on the global queue): at once, or as the running sync
// ends, and never while another run or edit reads or writes the file. The keys are stored first,
// so a run that starts after the records are gone leaves the folder out. A later folder of the
// same path then starts afresh instead of reading its files as deleted on one side.
//
// Adding a user folder: offline, the refusal (OnlineGuard); the folder picker; the rules of
// UserFolderRules, beside the folders of the sync's fixed roots (SyncRoots'
// fixedRootLocalFolder) and the listed ones ("confirmDialogTitle" / key / "ok"); "/UserFolder"
// listed and, unless it holds a folder of that name already, the folder made there; a failed
// listing or creation logs M-00054 and shows "errorDialogTitle" / "userFolderMkdirErrorMessage" /
// "ok", and nothing is stored.
//
// The interval change asks the status item to show itself again (StatusDisplay::updateMenuItem),
// so its tooltip follows the one rule of the status item.
//
// Thread safety: main thread only. The cloud listing and folder creation run on the main thread
// while the user waits; only the state file edits are asked for on the global queue.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "DefaultSyncFolderWinController.h"
#include "PreferencePage.h"

namespace kc {

struct DelegateState;
class StatusDisplay;

struct SyncFolderCheckBox {
  int tag = 0;
  QString title;
  bool hidden = false;
  bool checked = false;
  bool operator==(const SyncFolderCheckBox&) const = default;
};

struct UserFolderRow {
  QString path;
  bool checked = false;
  bool operator==(const UserFolderRow&) const = default;
};

struct SyncSettingsDisplay {
  bool startAtLaunchHidden = false;
  bool startAtLaunchChecked = false;
  // The pop-up shows the item of this tag; none when no item has it.
  qint64 intervalTag = 0;
  bool syncBoxHidden = false;
  // In the order shown: Documents, Photos, Music, Movies, Desktop.
  QList<SyncFolderCheckBox> folders;
  bool userPathBoxHidden = false;
  QList<UserFolderRow> userFolders;
  int selectedRow = -1;
  bool deleteEnabled = false;
  bool operator==(const SyncSettingsDisplay&) const = default;
};

class SyncSettingsPage : public PreferencePage {
 public:
  // The pop-up's items: their tags, in minutes.
  static const QList<int> kIntervalTags;
  // The user folder table's columns.
  static constexpr char kPathColumn[] = "pathColumn";
  static constexpr char kCheckColumn[] = "checkColumn";

  // Asks the user for a folder; nothing when the user cancelled.
  using FolderPicker = std::function<std::optional<QString>()>;

  SyncSettingsPage(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> statusDisplay);

  // The view's picker (QFileDialog); without one adding does nothing.
  void setFolderPicker(FolderPicker picker) { picker_ = std::move(picker); }
  // Called after every change; the view reads display() then.
  void setViewUpdate(std::function<void()> update) { viewUpdate_ = std::move(update); }
  const SyncSettingsDisplay& display() const { return display_; }
  const QVariantList& userPathInfoList() const { return userPathInfoList_; }
  DefaultSyncFolderWinController& defaultSyncFolderWinController() { return defaultSyncFolder_; }

  void awakeFromNib() override;
  void updateToolbar() override;
  void pageSelected() override {}

  void syncStartAtLaunchCheckButtonAction(bool checked);
  void syncIntervalPopupButtonAction(int tag);
  void defaultSyncFolderButtonAction(int tag, bool checked);
  void confirmDefaultSyncFolderButtonAction();
  void addUserFolderButtonAction();
  void deleteUserFolderButtonAction();

  // The user folder table's data source and delegate.
  int numberOfRowsInTableView() const { return int(userPathInfoList_.size()); }
  // "pathColumn" the entry's path, "checkColumn" its check, any other column "".
  QVariant objectValue(const QString& column, int row) const;
  // Only "checkColumn" is edited; a check of 0 drops the folder's records from the state file.
  void setObjectValue(const QVariant& value, const QString& column, int row);
  void tableViewSelectionDidChange(int row);

 private:
  // Shows the keys' states and the list in the display, then tells the view.
  void refresh();
  void storeUserPathInfoList();
  bool addInCloud(const QString& name);

  std::shared_ptr<DelegateState> state_;
  std::shared_ptr<StatusDisplay> statusDisplay_;
  FolderPicker picker_;
  std::function<void()> viewUpdate_;
  QVariantList userPathInfoList_;
  SyncSettingsDisplay display_;
  DefaultSyncFolderWinController defaultSyncFolder_;
};

}  // namespace kc
