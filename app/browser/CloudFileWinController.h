// The controller of one cloud file window, composed of its navigation (CloudFileWinNavigation: the
// sidebar, the history, the address bar and the search), its views' drop targets
// (CloudFileWinDropTargets), its file commands (CloudFileWinFileCommands), its transfers
// (CloudFileWinTransfers: download, upload, drags out), its name editing (CloudFileWinNameEditing),
// its opener (CloudFileWinOpener: the double click, Open and Open With), its preview pane
// (CloudFileWinPreview), its presentation (CloudFileWinViewOptions: sort order, columns, icon/list
// tab, bars), its bottom bar with the sync button (CloudFileWinStatusBar) and its commands' states
// and runs (CloudFileWinMenuCommands). It holds the shown folder the navigation chose, its rows and
// their selection, and the title and search placeholder. The widget view
// (CloudFileWindowView) only reads it: it attaches to the models and selection models held here,
// shows display() (CloudFileWindowDisplay, which the parts write into) and the commands' states
// again after each change it is told of (its menus and toolbar items are CloudFileWindowMenus), and
// hands every user action to the operation of the same name, here or on the part that owns it.
// Tests drive it without a view.
//
// A location the navigation chose shows at once with the children it already holds and is asked
// for a listing; when that ends, and the node is still the one shown, the children are sorted by
// the current sort order and the list reloads. Every action that may reach the network first passes
// the online check (whenOnline): offline it has the connection checked and goes on once the service
// answers, else it logs M-99998 and shows the offline alert instead (the sync button still stops a
// running sync). A drag and a drop, answered at once, refuse offline with the alert.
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
#include <functional>
#include <memory>
#include <optional>

#include "CloudFileWinDropTargets.h"
#include "CloudFileWinFileCommands.h"
#include "CloudFileWinIconView.h"
#include "CloudFileWinMenuCommands.h"
#include "CloudFileWinNameEditing.h"
#include "CloudFileWinNavigation.h"
#include "CloudFileWinOpener.h"
#include "CloudFileWinPreview.h"
#include "CloudFileWinStatusBar.h"
#include "CloudFileWinTransfers.h"
#include "CloudFileWinViewOptions.h"
#include "CloudFileWindowDisplay.h"
#include "DropRequest.h"
#include "FileItem.h"
#include "FileItemSort.h"
#include "ManagedWindow.h"

class QItemSelectionModel;

namespace kc {

class ApplicationActions;
class CategoryModel;
class FileListModel;
class StatusDisplay;
struct DelegateState;

class CloudFileWinController : public CloudFileWindow,
                               public std::enable_shared_from_this<CloudFileWinController> {
 public:
  static inline const QString kTitle = QStringLiteral("kestrum cloud");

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

  // The sort order, the columns, the icon/list tab, the bars and the preview pane.
  CloudFileWinViewOptions& viewOptions() { return *viewOptions_; }
  // The bottom bar (online state, indicators, storage usage) and the sync button.
  CloudFileWinStatusBar& statusBar() { return *statusBar_; }

  ApplicationActions& applicationActions() { return *applicationActions_; }

  // What the view attaches to.
  CategoryModel& categoryModel() { return navigation_->categoryModel(); }
  QItemSelectionModel& categorySelection() { return navigation_->categorySelection(); }
  FileListModel& fileListModel() { return *fileListModel_; }
  QItemSelectionModel& fileSelection() { return *fileSelection_; }
  const CloudFileWindowDisplay& display() const { return display_; }
  // The window's commands as its menus show and run them, as validateMenuItems() last set them.
  CloudFileWinMenuCommands& menuCommands() { return *menuCommands_; }
  const CommandState& commandState(WindowCommand command) const { return menuCommands_->state(command); }
  void runCommand(WindowCommand command) { menuCommands_->run(command); }
  // Called after every change of display() or of the commands' states.
  void setViewUpdate(std::function<void()> update);
  // How close() reaches the view; without one close() ends the window at once.
  void setCloseView(std::function<void()> closeView);

  // Reload lists the sidebar, the usage and the shown folder anew, sorts it as it was sorted and
  // keeps the selected items that remain; it passes the online check first.
  void reloadMenuAction();
  // Lists the shown folder anew, then sorts and reloads it keeping the selection (a thumbnail
  // landed, a file command ended).
  void refreshShownFolder();

  // The double click, Open and Open With.
  CloudFileWinOpener& opener() { return *opener_; }

  // The list view.
  // The preview pane, which follows the list's selection.
  CloudFileWinPreview& preview() { return *preview_; }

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
  // Sorts the shown rows in place keeping the selection, as a change of the window's own.
  void resortShownChildren(SortKey key, Qt::SortOrder order);

  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<StatusDisplay> status_;
  const std::shared_ptr<ApplicationActions> applicationActions_;
  // Dropped with the controller, so that late results see it is gone.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::unique_ptr<CloudFileWinNavigation> navigation_;
  std::unique_ptr<CloudFileWinDropTargets> dropTargets_;
  std::unique_ptr<CloudFileWinTransfers> transfers_;

  std::unique_ptr<FileListModel> fileListModel_;
  std::unique_ptr<QItemSelectionModel> fileSelection_;
  // Edits the rows of fileListModel_.
  std::unique_ptr<CloudFileWinNameEditing> nameEditing_;
  // After the models: its connections to them end first.
  std::unique_ptr<CloudFileWinPreview> preview_;
  // The context of the controller's own signal connections, which end with it.
  std::unique_ptr<QObject> connections_;
  std::unique_ptr<CloudFileWinMenuCommands> menuCommands_;
  CloudFileWindowDisplay display_;
  std::unique_ptr<CloudFileWinViewOptions> viewOptions_;
  std::unique_ptr<CloudFileWinStatusBar> statusBar_;
  std::function<void()> viewUpdate_;
  std::function<void()> closeView_;
  std::unique_ptr<CloudFileWinOpener> opener_;
  // Their outcomes reach this controller until it is gone.
  std::unique_ptr<CloudFileWinFileCommands> fileCommands_;
  // Last: its thumbnails' fetches reach this controller until it is gone.
  std::unique_ptr<CloudFileWinIconView> iconView_;
};

}  // namespace kc
