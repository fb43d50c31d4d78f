// The controller of one cloud file window, composed of its navigation (CloudFileWinNavigation: the
// sidebar, the history, the address bar and the search), its views' drop targets
// (CloudFileWinDropTargets), its file commands (CloudFileWinFileCommands), its transfers
// (CloudFileWinTransfers: download, upload, drags out) and its name editing (CloudFileWinNameEditing).
// It holds the shown folder the navigation chose, the title and search placeholder, the bottom bar
// (online state, sync and backup indicators, storage usage), the sync start/stop button, the list
// view's commands and the rules that enable the window's actions. The widget view (CloudFileWindowView) only
// reads it: it attaches to the models and selection models held here, shows display() again after each change
// it is told of, and hands every user action to the operation of the same name. Tests drive it
// without a view.
//
// A location the navigation chose shows at once with the children it already holds and is asked
// for a listing; when that ends, and the node is still the one shown, the children are sorted by
// the current sort order and the list reloads. Every action that may reach the network first tests
// the delegate's online flag; offline it logs M-99998 and shows the offline alert instead (the
// sync button still stops a running sync).
//
// The preview pane follows the list's selection, which the icon view shares (PreviewPane). The
// selection changes the window makes itself (a navigation, a reload, a re-sort, a delete) are told
// apart from the user's by windowSelectionDepth_, set while it makes them: offline, only a selection
// of the user's that would start a preview download shows the offline alert; the window's own only
// refresh the pane, once at the end of the operation, and keep its preview while the same item stays
// selected.
//
// Thread safety: main thread only. Listings, the storage query, the file commands' calls and the
// connection test run on Dispatch's pool and come back on the main queue; a result that arrives
// after the controller is gone is dropped.
#pragma once

#include <QtCore/qnamespace.h>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "CloudFileWinDropTargets.h"
#include "CloudFileWinFileCommands.h"
#include "CloudFileWinIconView.h"
#include "CloudFileWinNameEditing.h"
#include "CloudFileWinNavigation.h"
#include "CloudFileWinTransfers.h"
#include "DropRequest.h"
#include "FileItem.h"
#include "FileItemSort.h"
#include "ManagedWindow.h"
#include "Workspace.h"

class QAction;
class QItemSelectionModel;
class QMenu;

namespace kc {

class ApplicationActions;
class CategoryModel;
class FileListModel;
class PreviewPane;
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

// The actions of the window, owned by the controller; the view puts them in its menu bar, its
// toolbar and its context menus. validateMenuItems() sets their states.
struct CloudFileWindowActions {
  // File.
  QAction* newWindow = nullptr;
  QAction* newFolder = nullptr;
  QAction* open = nullptr;
  // Its menu lists the applications for the selected file.
  QAction* openWith = nullptr;
  QAction* download = nullptr;
  // Its menu offers the two pickers: a file dialog chooses files or one folder, never both.
  QAction* upload = nullptr;
  QAction* uploadFiles = nullptr;
  QAction* uploadFolder = nullptr;
  QAction* property = nullptr;
  QAction* sharedLink = nullptr;
  // Edit.
  QAction* cut = nullptr;
  QAction* paste = nullptr;
  QAction* rename = nullptr;
  QAction* deleteItems = nullptr;
  QAction* restore = nullptr;
  QAction* shred = nullptr;
  QAction* shredAll = nullptr;
  // View.
  QAction* iconView = nullptr;
  QAction* listView = nullptr;
  QAction* listViewOptionSize = nullptr;
  QAction* listViewOptionKind = nullptr;
  QAction* listViewOptionModDate = nullptr;
  QAction* nameOrder = nullptr;
  QAction* sizeOrder = nullptr;
  QAction* kindOrder = nullptr;
  QAction* modDateOrder = nullptr;
  QAction* toolbar = nullptr;
  QAction* addressbar = nullptr;
  QAction* preview = nullptr;
  QAction* previewShowHide = nullptr;
  QAction* reload = nullptr;
  // Go.
  QAction* back = nullptr;
  QAction* forward = nullptr;
  QAction* up = nullptr;
  // The toolbar's own items: the sync button, the two status images and the application's
  // commands (ApplicationActions).
  QAction* syncStartStop = nullptr;
  QAction* syncStatus = nullptr;
  QAction* backupStatus = nullptr;
  QAction* message = nullptr;
  QAction* deviceInfo = nullptr;
  QAction* setting = nullptr;
  QAction* terminate = nullptr;
  QAction* preference = nullptr;
};

class CloudFileWinController : public CloudFileWindow,
                               public std::enable_shared_from_this<CloudFileWinController> {
 public:
  static inline const QString kTitle = QStringLiteral("kestrum cloud");
  static inline const QString kIconViewTab = QStringLiteral("iconViewTab");
  static inline const QString kListViewTab = QStringLiteral("listViewTab");

  // The roots come from the account's base settings; the window starts with nothing chosen. The
  // toolbar's application items run `applicationActions`.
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
  // The desktop entries behind the open-with submenu as it was last opened, in menu order (an
  // entry's tag indexes it).
  const QStringList& openWithAppArray() const { return openWithAppArray_; }

  // What the view attaches to.
  CategoryModel& categoryModel() { return navigation_->categoryModel(); }
  QItemSelectionModel& categorySelection() { return navigation_->categorySelection(); }
  FileListModel& fileListModel() { return *fileListModel_; }
  QItemSelectionModel& fileSelection() { return *fileSelection_; }
  const CloudFileWindowActions& actions() const { return actions_; }
  const CloudFileWindowDisplay& display() const { return display_; }
  // Called after every change of display() or of the actions' states.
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

  // The list view.
  void fileTableViewDoubleClickAction(int row);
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
  // The preview pane's state, and the handler that refreshes it from the list's selection (which
  // the icon view shares): called at every change of that selection the user makes; the window's
  // own changes and showing the pane refresh it too. A hidden pane shows the selected item's lines
  // only and downloads nothing.
  const PreviewPane& previewPane() const { return *previewPane_; }
  void tableViewSelectionDidChange();
  // The pane's player could not load the movie file it was handed (PreviewPane::movieFailed()).
  void previewMovieFailed(const QString& movieFile, const QString& description);
  void toolbarMenuAction();
  void addressbarMenuAction();

  // The commands on the selected rows.
  void openMenuAction();
  // Opens the selected file with the open-with submenu's entry of that tag.
  void openWithSubMenuAction(int tag);
  // Opening files. isSyncFile() asks the account for its extension lists and sets `isSync` when
  // this computer syncs the file at the cloud path (SyncFileCategory); it returns the Server's
  // result: 1, or the extension query's error code (isSync then false). openCloudFile() opens a
  // cloud file in `application` (a desktop entry's path; empty: the default application). A
  // synced file opens from its sync folder, fetched first when the cloud copy is newer or the
  // local one is missing (its folders made; the old copy goes to the Trash only once the new one
  // has arrived). Any other file is, as the user chooses, downloaded into a fresh folder of its
  // own in the private temporary folder and opened from there, or handed to the Download button.
  // When the desktop does not open the file (no application starts, or its opener fails), an alert
  // names the file ("openFileFailMessage"), then the file manager shows it. Failures of the
  // query or of the listing, a name that is no safe local name and a synced file missing from the
  // cloud listing are told with an alert; a failed download tells its own.
  int isSyncFile(const QString& path, bool& isSync);
  void openCloudFile(const FileItem::Ptr& item, const QString& application);
  // The desktop that opens local files; Workspace::desktop() unless a test sets another.
  void setWorkspace(std::shared_ptr<Workspace> workspace);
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
  // Applies the rule table (MenuRules) to every action and rebuilds the open-with submenu: after
  // each change of the selection, the location, the cut list or the view, and before a menu shows.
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
  // Marks the selection changes the window makes while it lives (see the preview pane above); the
  // last one to end refreshes the pane once for all the changes made meanwhile.
  class WindowSelectionChange {
   public:
    explicit WindowSelectionChange(CloudFileWinController& window) : window_(window) {
      ++window_.windowSelectionDepth_;
    }
    ~WindowSelectionChange() {
      if (--window_.windowSelectionDepth_ == 0) window_.windowSelectionDidChange();
    }
    WindowSelectionChange(const WindowSelectionChange&) = delete;
    WindowSelectionChange& operator=(const WindowSelectionChange&) = delete;

   private:
    CloudFileWinController& window_;
  };

  bool onlineGuard() const;
  // Runs tableViewSelectionDidChange() at each change of the list's selection the user makes, and
  // windowSelectionDidChange() after the window's own, also one a model reset makes without telling
  // (from the main queue when the reset is not part of one of the window's changes).
  void connectPreviewPane();
  // The window's own changes: a selection that still holds the item the pane shows keeps its
  // preview (a re-sort, a reload); any other refreshes the pane without the offline alert.
  void windowSelectionDidChange();
  void selectionDidChange(bool userSelection, bool keepSameItem);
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
  void createActions();
  void validateSyncButton();
  // Fills the open-with submenu (and openWithAppArray_) for the one selected file; empty otherwise.
  void rebuildOpenWithMenu();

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
  // Above 0 while the window changes the list's selection itself.
  int windowSelectionDepth_ = 0;
  // The selection changed while windowSelectionDepth_ was above 0.
  bool windowSelectionChanged_ = false;

  std::unique_ptr<FileListModel> fileListModel_;
  std::unique_ptr<QItemSelectionModel> fileSelection_;
  // Edits the rows of fileListModel_.
  std::unique_ptr<CloudFileWinNameEditing> nameEditing_;
  std::unique_ptr<QObject> actionOwner_;
  CloudFileWindowActions actions_;
  std::unique_ptr<QMenu> openWithMenu_;
  std::unique_ptr<QMenu> uploadMenu_;
  QStringList openWithAppArray_;
  CloudFileWindowDisplay display_;
  std::unique_ptr<PreviewPane> previewPane_;
  std::function<void()> viewUpdate_;
  std::function<void()> closeView_;
  // Opening files.
  std::shared_ptr<Workspace> workspace_ = Workspace::desktop();
  // The synced file's branch of openCloudFile() and the opening of a local copy.
  void openSyncedFile(const FileItem::Ptr& item, const QString& localPath, const QString& application);
  void openNotSyncedFile(const FileItem::Ptr& item, const QString& application);
  void openLocalFile(const QString& path, const QString& application);
  // Their outcomes reach this controller until it is gone.
  std::unique_ptr<CloudFileWinFileCommands> fileCommands_;
  // Last: its thumbnails' fetches reach this controller until it is gone.
  std::unique_ptr<CloudFileWinIconView> iconView_;
};

}  // namespace kc
