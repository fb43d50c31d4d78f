// The controller of one cloud file window, composed of its navigation (CloudFileWinNavigation: the
// sidebar, the history, the address bar and the search), its views' drop targets
// (CloudFileWinDropTargets), its file commands (CloudFileWinFileCommands), its transfers
// (CloudFileWinTransfers: download, upload, drags out), its name editing (CloudFileWinNameEditing)
// and its opener (CloudFileWinOpener: the double click, Open and Open With). It holds the shown
// folder the navigation chose, the title and search placeholder, the bottom bar (online state, sync
// and backup indicators, storage usage), the sync start/stop button, the list view's commands and
// the rules that enable the window's commands (commandState(), runCommand()). The widget view
// (CloudFileWindowView) only reads it: it attaches to the models and selection models held here,
// shows display() and the commands' states again after each change it is told of (its menus and
// toolbar items are CloudFileWindowMenus), and hands every user action to the operation of the
// same name. Tests drive it without a view.
//
// A location the navigation chose shows at once with the children it already holds and is asked
// for a listing; when that ends, and the node is still the one shown, the children are sorted by
// the current sort order and the list reloads. Every action that may reach the network first tests
// the delegate's online flag; offline it logs M-99998 and shows the offline alert instead (the
// sync button still stops a running sync).
//
// The preview pane follows the list's selection (CloudFileWinPreview); the selection changes the
// window makes itself (a navigation, a reload, a re-sort, a delete) are marked as its own
// (WindowSelectionChange).
//
// Thread safety: main thread only. Listings, the storage query, the file commands' calls and the
// connection test run on Dispatch's pool and come back on the main queue; a result that arrives
// after the controller is gone is dropped.
#pragma once

#include <QtCore/qnamespace.h>
#include <QList>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "CloudFileWinDropTargets.h"
#include "CloudFileWinFileCommands.h"
#include "CloudFileWinIconView.h"
#include "CloudFileWinNameEditing.h"
#include "CloudFileWinNavigation.h"
#include "CloudFileWinOpener.h"
#include "CloudFileWinPreview.h"
#include "CloudFileWinTransfers.h"
#include "DropRequest.h"
#include "FileItem.h"
#include "FileItemSort.h"
#include "ManagedWindow.h"
#include "MenuRules.h"

class QItemSelectionModel;

namespace kc {

class ApplicationActions;
class CategoryModel;
class FileListModel;
class StatusDisplay;
struct DelegateState;

// What the view shows besides the two models.
struct CloudFileWindowDisplay {
  QString title;
  QString addressText;
  // The shown search's text; empty outside a search, so that the field empties on leaving one.
  QString searchText;
  bool searchEnabled = false;
  QString searchPlaceholder;
  // The localized "online" or "offline"; the button that tests the connection again shows only
  // while offline.
  QString onlineText;
  bool onlineStatusButtonVisible = false;
  // False while the button's own test of the connection runs.
  bool onlineStatusButtonEnabled = true;
  QString syncSpinnerImage;
  bool syncSpinnerAnimating = false;
  QString backupSpinnerImage;
  bool backupSpinnerAnimating = false;
  QString backupStatusLabel;
  QString syncButtonImage;
  QString syncButtonLabel;
  // The storage usage: "used / capacity" and the bar from 0 to 100; empty and 0 until known.
  QString usedAmountText;
  double usedAmountValue = 0;
  // The place column shows, and names cannot be edited, in the trash and in search results.
  bool placeColumnVisible = false;
  bool nameColumnEditable = true;
  bool sizeColumnHidden = false;
  bool kindColumnHidden = false;
  bool modDateColumnHidden = false;
  // The order the list was last sorted in by a header click or a sort command; none at first.
  std::optional<SortKey> sortKey;
  Qt::SortOrder sortOrder = Qt::AscendingOrder;
  // "listViewTab" or "iconViewTab".
  QString fileTab;
  bool toolbarShown = true;
  bool addressbarShown = true;
  // The preview pane beside the file views.
  bool previewShown = false;
  bool visible = false;
  // Grows by one at each showWindow(), so the view raises the window once per request.
  quint64 raiseCount = 0;
  // Grows by one at each request to the list view's name editing: start editing the name of
  // nameEditRow with its text selected, or, for -1, end any editing without renaming.
  quint64 nameEditRequestCount = 0;
  int nameEditRow = -1;

  bool operator==(const CloudFileWindowDisplay&) const = default;
};

class CloudFileWinController : public CloudFileWindow,
                               public std::enable_shared_from_this<CloudFileWinController> {
 public:
  static inline const QString kTitle = QStringLiteral("kestrum cloud");
  static inline const QString kIconViewTab = QStringLiteral("iconViewTab");
  static inline const QString kListViewTab = QStringLiteral("listViewTab");

  // The roots come from the account's base settings; the window starts with nothing chosen. The
  // toolbar's application items run `applicationActions` (applicationActions()).
  CloudFileWinController(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
                         std::shared_ptr<ApplicationActions> applicationActions);
  ~CloudFileWinController() override;
  CloudFileWinController(const CloudFileWinController&) = delete;
  CloudFileWinController& operator=(const CloudFileWinController&) = delete;

  // The sidebar, the shown location and its history, the address bar and the search.
  CloudFileWinNavigation& navigation() { return *navigation_; }
  const QList<FileItem::Ptr>& rootFileItems() const { return navigation_->rootFileItems(); }
  const FileItem::Ptr& parentFileItem() const { return navigation_->parentFileItem(); }

  // The file commands: cut and paste, delete, rename, new folder and the trash's commands.
  CloudFileWinFileCommands& fileCommands() { return *fileCommands_; }

  // The fields.
  bool isIconView() const { return isIconView_; }
  bool showAddressbarFlag() const { return showAddressbarFlag_; }
  ApplicationActions& applicationActions() { return *applicationActions_; }

  // What the view attaches to.
  CategoryModel& categoryModel() { return navigation_->categoryModel(); }
  QItemSelectionModel& categorySelection() { return navigation_->categorySelection(); }
  FileListModel& fileListModel() { return *fileListModel_; }
  QItemSelectionModel& fileSelection() { return *fileSelection_; }
  const CloudFileWindowDisplay& display() const { return display_; }
  // What the window's menus, toolbar and context menus show of each command (MenuRules), as
  // validateMenuItems() last set it.
  const CommandState& commandState(WindowCommand command) const {
    return commandStates_[std::size_t(command)];
  }
  // Runs the command as its menu item does: nothing when it was disabled or hidden at the last
  // validation, nor for the two that only open a submenu (OpenWith, Upload).
  void runCommand(WindowCommand command);
  // Called after every change of display() or of the commands' states.
  void setViewUpdate(std::function<void()> update);
  // How close() reaches the view; without one close() ends the window at once.
  void setCloseView(std::function<void()> closeView);

  // Asks the backend for the used bytes; the usage line shows once it answered.
  void updateStorageInfo();
  void stopResumeSyncButtonAction();

  // Reload lists the sidebar, the usage and the shown folder anew, sorts it as it was sorted and
  // keeps the selected items that remain; it refuses offline.
  void reloadMenuAction();
  // Lists the shown folder anew, then sorts and reloads it keeping the selection (a thumbnail
  // landed, a file command ended).
  void refreshShownFolder();
  // The bottom bar's button, offline only: tests the connection at once (disabled meanwhile) and,
  // when the service answers, sets the application and every window online. The status item
  // follows in either case.
  void onlineStatusButton();

  // The double click, Open and Open With.
  CloudFileWinOpener& opener() { return *opener_; }

  // The list view.
  // A header click or a sort command: sorts the children in place keeping the selection.
  void tableViewSortDescriptorsDidChange(SortKey key, Qt::SortOrder order);
  void nameOrderMenuAction();
  void sizeOrderMenuAction();
  void kindOrderMenuAction();
  void modDateOrderMenuAction();
  void listViewOptionSizeMenuAction();
  void listViewOptionKindMenuAction();
  void listViewOptionModDateMenuAction();
  void iconViewMenuAction();
  void listViewMenuAction();
  // The view switch: index 0 the icon view, any other the list view.
  void viewTypeButtonAction(int index);
  // The bars and the preview pane: the menu commands flip them and store the bars' states. Showing
  // the pane previews the selection.
  void showToolbar(bool shown);
  // Shows or hides the address bar; asking for the state it is in changes nothing.
  void showAddressbar(bool shown);
  void showPreview();
  // The preview pane, which follows the list's selection.
  CloudFileWinPreview& preview() { return *preview_; }
  void toolbarMenuAction();
  void addressbarMenuAction();

  // The commands on the selected rows.
  void propertyMenuAction();

  // The selected items, in row order.
  QList<FileItem::Ptr> selectedFileItems() const;
  // Clears the list's selection as a change of the window's own.
  void deselectAllRows();
  // The name editing: the rename command, the list view's name cell and the icon view's field.
  CloudFileWinNameEditing& nameEditing() { return *nameEditing_; }

  // The icon view's item request and reload.
  CloudFileWinIconView& iconView() { return *iconView_; }

  // Its three views as drop targets.
  CloudFileWinDropTargets& dropTargets() { return *dropTargets_; }
  // Its download, upload and drags out.
  CloudFileWinTransfers& transfers() { return *transfers_; }

  // Opens the account's web page that shares the selected item ("US0220").
  void sharedLinkMenuAction();
  // Applies the rule table (MenuRules) to every command: after each change of the selection, the
  // location, the cut list or the view, and before a menu shows.
  void validateMenuItems();

  // The window has closed: the controller leaves WinManager's list.
  void windowWillClose();

  // CloudFileWindow.
  void close() override;
  void reloadFileViews() override;
  void setSyncIndicator(const QString& imageName, bool animating) override;
  void setBackupIndicator(const QString& imageName, bool animating) override;
  void setBackupStatusLabel(const QString& label) override;
  void validateToolbarItems() override;
  void showOnlineState(bool online) override;
  void showWindow() override;
  void orderOut() override;

 private:
  // Marks the selection changes the window makes itself (CloudFileWinPreview::OwnChange).
  struct WindowSelectionChange : CloudFileWinPreview::OwnChange {
    explicit WindowSelectionChange(CloudFileWinController& window) : OwnChange(*window.preview_) {}
  };

  bool onlineGuard() const;
  void notifyView();
  // The location the navigation chose, in the address bar, the columns, the list and the title;
  // the thumbnails still queued for the location left are dropped.
  void showLocation();
  // The sidebar's selection was cleared: an empty list and address bar.
  void clearLocation();
  void updateWindowTitle();
  void updateSearchPlaceholder();
  // Shows the location's children, then lists it and sorts and reloads when that ends.
  void showChildren();
  // Lists the shown location when it needs it, then sorts and reloads keeping the selection.
  void listShownChildren();
  void sortShownChildren();
  // Reloads the list with the shown folder's children as they stand, the same items selected: found
  // by their paths (and numbers), as a listing may have replaced a selected item's node.
  void reloadKeepingSelection();
  void reloadSelecting(const QSet<QString>& keys);
  QSet<QString> selectedKeys() const;
  void showStorageUsage(quint64 usedBytes);
  void storeFileTab(bool iconView);
  void validateSyncButton();

  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<StatusDisplay> status_;
  const std::shared_ptr<ApplicationActions> applicationActions_;
  // Dropped with the controller, so that late results see it is gone.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::unique_ptr<CloudFileWinNavigation> navigation_;
  std::unique_ptr<CloudFileWinDropTargets> dropTargets_;
  std::unique_ptr<CloudFileWinTransfers> transfers_;
  bool isIconView_ = false;
  bool showAddressbarFlag_ = true;

  std::unique_ptr<FileListModel> fileListModel_;
  std::unique_ptr<QItemSelectionModel> fileSelection_;
  // Edits the rows of fileListModel_.
  std::unique_ptr<CloudFileWinNameEditing> nameEditing_;
  // After the models: its connections to them end first.
  std::unique_ptr<CloudFileWinPreview> preview_;
  // The context of the controller's own signal connections, which end with it.
  std::unique_ptr<QObject> connections_;
  std::array<CommandState, kWindowCommandCount> commandStates_;
  CloudFileWindowDisplay display_;
  std::function<void()> viewUpdate_;
  std::function<void()> closeView_;
  std::unique_ptr<CloudFileWinOpener> opener_;
  // Their outcomes reach this controller until it is gone.
  std::unique_ptr<CloudFileWinFileCommands> fileCommands_;
  // Last: its thumbnails' fetches reach this controller until it is gone.
  std::unique_ptr<CloudFileWinIconView> iconView_;
};

}  // namespace kc
