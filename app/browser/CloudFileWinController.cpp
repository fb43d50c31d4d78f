// Creation of the window, the showing of the location its navigation chose, the reloads and sorts
// that keep the selection, the title, and the window interface's calls (CloudFileWindow).
#include "CloudFileWinController.h"

#include <QItemSelectionModel>
#include <QSet>
#include <algorithm>

#include "Alerts.h"
#include "BrowserWindowHooks.h"
#include "Bundle.h"
#include "CategoryModel.h"
#include "DelegateState.h"
#include "FileListModel.h"
#include "ObjectFormat.h"
#include "OnlineGuard.h"
#include "RootFileItems.h"
#include "Server.h"
#include "SyncManager.h"
#include "WinManager.h"
#include "backup/BackupManager.h"

namespace kc {
namespace {

// What finds a row again after a listing replaced its node: the path, and the number where the
// backend gives one (trash entries may share a former path).
QString selectionKey(const FileItem& item) {
  // The null character keeps the path and the number apart: without it, "/a1" with number 2 and
  // "/a" with number 12 would both become "/a12". Two trash entries from the same path, numbered 7
  // and 9, get different keys.
  const std::optional<quint64> number = item.fileNumber();
  return number ? item.path() + QChar(0) + QString::number(*number) : item.path();
}

}  // namespace

// The parts reach the window through callbacks that capture this, and several of those use members
// created after the part that receives them: name editing, for one, calls on the view options and
// the file commands. A part may store its callbacks while it is being constructed but must not
// call them yet. Members are initialized in the order the class declares them, so moving a
// declaration can break a part that is handed another one, as the selection is handed the list
// model.
CloudFileWinController::CloudFileWinController(std::shared_ptr<DelegateState> state,
                                               std::shared_ptr<StatusDisplay> status,
                                               std::shared_ptr<ApplicationActions> applicationActions)
    : state_(std::move(state)),
      status_(std::move(status)),
      applicationActions_(std::move(applicationActions)),
      navigation_(std::make_unique<CloudFileWinNavigation>(
          state_, RootFileItems::make(Server::sharedInstance().baseSettings()),
          CloudFileWinNavigation::Window{.showLocation = [this] { showLocation(); },
                                         .clearLocation = [this] { clearLocation(); }})),
      dropTargets_(std::make_unique<CloudFileWinDropTargets>(*this, state_)),
      transfers_(std::make_unique<CloudFileWinTransfers>(*this, state_, status_)),
      fileListModel_(std::make_unique<FileListModel>()),
      fileSelection_(std::make_unique<QItemSelectionModel>(fileListModel_.get())),
      nameEditing_(std::make_unique<CloudFileWinNameEditing>(
          state_, *fileListModel_,
          CloudFileWinNameEditing::Window{
              .selectedFileItems = [this] { return selectedFileItems(); },
              .namesEditable = [this] { return display_.nameColumnEditable; },
              .isIconView = [this] { return viewOptions_->isIconView(); },
              .editListName =
                  [this](int row) {
                    // A second request for the same row leaves nameEditRow as it was; the count
                    // still changes, which makes the new request distinguishable from the old.
                    display_.nameEditRow = row;
                    ++display_.nameEditRequestCount;
                    notifyView();
                  },
              .rename = [this](const FileItem::Ptr& item,
                               const QString& name) { fileCommands_->rename(item, name); },
              .fieldChanged = [this] { notifyView(); }})),
      connections_(std::make_unique<QObject>()),
      menuCommands_(std::make_unique<CloudFileWinMenuCommands>(*this, state_)),
      viewOptions_(std::make_unique<CloudFileWinViewOptions>(
          display_,
          CloudFileWinViewOptions::Window{
              .resort = [this](SortKey key, Qt::SortOrder order) { resortShownChildren(key, order); },
              .validate = [this] { validateMenuItems(); },
              .notify = [this] { notifyView(); },
              .previewShown = [this] { preview_->paneShown(); }})),
      statusBar_(
          std::make_unique<CloudFileWinStatusBar>(state_, status_, display_, [this] { notifyView(); })),
      opener_(std::make_unique<CloudFileWinOpener>(*this, state_)),
      fileCommands_(std::make_unique<CloudFileWinFileCommands>(*this, state_)),
      iconView_(std::make_unique<CloudFileWinIconView>(
          *fileListModel_,
          CloudFileWinIconView::Window{.isIconView = [this] { return viewOptions_->isIconView(); },
                                       .reloadKeepingSelection = [this] { reloadKeepingSelection(); }})) {
  // connections_ is the context object of the connection, so destroying it disconnects the lambda,
  // which holds a bare this.
  QObject::connect(fileSelection_.get(), &QItemSelectionModel::selectionChanged, connections_.get(),
                   [this] { validateMenuItems(); });
  // After the commands' validation: the pane's offline alert comes once the commands follow the
  // selection.
  preview_ = std::make_unique<CloudFileWinPreview>(
      *fileListModel_, *fileSelection_, state_,
      CloudFileWinPreview::Window{.location = [this] { return parentFileItem(); },
                                  .shown = [this] { return display_.previewShown; },
                                  .changed = [this] { notifyView(); }});

  // The view options read the tab and the bars as the user left them.
  validateMenuItems();

  // Sync or backup may already be running when a window is created, so the indicators take their
  // starting state from the managers.
  BrowserWindowHooks::showSyncState(*this, SyncManager::sharedInstance().isRunning());
  const BackupManager& backup = BackupManager::sharedInstance();
  // A running backup is shown as such only when its auto flag is set as well.
  BrowserWindowHooks::showBackupState(*this, backup.isRunning() && backup.autoFlag());
  statusBar_->showOnlineState(state_->onlineFlag);

  // Nothing chosen: the null marker is history entry 0.
  navigation_->changeParentFileItem(nullptr);
  navigation_->categoryModel().reload();
  statusBar_->updateStorageInfo();
}

// Defined here, where the types held by the unique_ptr members are complete, as deleting them
// requires.
CloudFileWinController::~CloudFileWinController() = default;

void CloudFileWinController::setViewUpdate(std::function<void()> update) { viewUpdate_ = std::move(update); }

void CloudFileWinController::setCloseView(std::function<void()> closeView) {
  closeView_ = std::move(closeView);
}

// Does nothing until a view has registered, which covers the calls made during construction.
void CloudFileWinController::notifyView() {
  if (viewUpdate_) viewUpdate_();
}

// In row order, whatever order the rows were selected in.
QList<FileItem::Ptr> CloudFileWinController::selectedFileItems() const {
  QModelIndexList rows = fileSelection_->selectedRows();
  // Later steps can rely on top-to-bottom order, since the selection model itself promises none.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QList<FileItem::Ptr> selected;
  for (const QModelIndex& row : rows)
    if (FileItem::Ptr item = fileListModel_->fileItem(row.row())) selected.append(std::move(item));
  return selected;
}

// The one place to call after a change that commands depend on: it refreshes the command states
// and the sync button before the view is told, so the view does not draw a mixture of old and new.
void CloudFileWinController::validateMenuItems() {
  menuCommands_->validate();
  statusBar_->validateSyncButton();
  notifyView();
}

// Sets up the display for the location navigation has already made current, then fills the rows.
// The texts, the columns and the editability are settled before showChildren() first notifies the
// view with the new rows. A null location gives empty texts.
void CloudFileWinController::showLocation() {
  const FileItem::Ptr& item = parentFileItem();
  // Back and Forward as well.
  iconView_->dropQueuedThumbnails();
  display_.searchText = item ? item->searchStr() : QString();
  display_.addressText = item ? item->path() : QString();
  const bool trashOrSearch = item && (item->isTrash() || item->isSearch());
  display_.placeColumnVisible = trashOrSearch;
  // The top's rows are the cloud's roots, which keep their names.
  const bool namesEditable = !trashOrSearch && !(item && item->isTop());
  // Kept in two places that must agree: name editing asks display_, while the list model has its
  // own flag.
  display_.nameColumnEditable = namesEditable;
  fileListModel_->setNameEditable(namesEditable);
  {
    // The block ends the marking as the window's own change before the new rows are loaded;
    // listShownChildren() opens another when its result arrives.
    const WindowSelectionChange own(*this);
    fileSelection_->clearSelection();
  }
  showChildren();
  updateSearchPlaceholder();
  updateWindowTitle();
}

// The rows go before the validation, so that the commands are judged on an empty list and not on
// items of the location being left.
void CloudFileWinController::clearLocation() {
  display_.addressText.clear();
  fileListModel_->setParentFileItem(nullptr);
  validateMenuItems();
  updateWindowTitle();
  updateSearchPlaceholder();
}

// Shows at once whatever children the item already holds and validates for them, then asks for a
// listing, whose result replaces the rows later. The window is thus usable while the listing is
// under way.
void CloudFileWinController::showChildren() {
  fileListModel_->setParentFileItem(parentFileItem());
  validateMenuItems();
  listShownChildren();
}

void CloudFileWinController::listShownChildren() {
  const FileItem::Ptr shown = parentFileItem();
  if (!shown) return;
  // The callback holds the item itself, so the folder outlives its listing, but only a weak token
  // for the window. The token is tested first because everything after it goes through this. If
  // the user opens /A and then /B before /A has answered, shown is /A and the current location /B,
  // so the late answer is dropped. The callback's flag is ignored: the rows are sorted and
  // reloaded either way.
  shown->updateChildren([this, alive = std::weak_ptr<bool>(alive_), shown](bool) {
    // The window may have moved on, or closed, while the folder was listed.
    if (alive.expired() || parentFileItem() != shown) return;
    // One change of the window's: the sort may reset the rows before the items are selected again.
    const WindowSelectionChange own(*this);
    // Taken before the sort, which resets the list when the listing changed its rows.
    const QSet<QString> selected = selectedKeys();
    sortShownChildren();
    reloadSelecting(selected);
  });
}

// Marks the folder as needing an update before listing it, which showChildren() does not do.
void CloudFileWinController::refreshShownFolder() {
  if (!parentFileItem()) return;
  parentFileItem()->needUpdate();
  listShownChildren();
}

// Keys are kept instead of row numbers or item pointers, because a listing can replace the items
// and a sort can move them. Items without a number that share a path collapse into one key.
QSet<QString> CloudFileWinController::selectedKeys() const {
  QSet<QString> keys;
  for (const QModelIndex& row : fileSelection_->selectedRows())
    if (const FileItem::Ptr item = fileListModel_->fileItem(row.row())) keys.insert(selectionKey(*item));
  return keys;
}

// The keys are collected as the argument, hence before the reload inside can disturb the
// selection.
void CloudFileWinController::reloadKeepingSelection() { reloadSelecting(selectedKeys()); }

// Rebuilds the selection by key after the reload. If a.txt and b.txt were selected and b.txt is
// gone from the new listing, only a.txt is selected again; a key without a row is simply passed
// over.
void CloudFileWinController::reloadSelecting(const QSet<QString>& keys) {
  const WindowSelectionChange own(*this);
  fileListModel_->reload();
  // Each match is added to the selection, not put in place of it. The Rows flag extends it over
  // all columns; otherwise selectedRows(), which wants whole rows, could miss it.
  for (int row = 0; row < fileListModel_->rowCount(); ++row)
    if (keys.contains(selectionKey(*fileListModel_->fileItem(row))))
      fileSelection_->select(fileListModel_->index(row, 0),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Needed even when no key matched: selectionChanged may then not fire, yet the rows the commands
  // depend on may have changed.
  validateMenuItems();
}

// Runs through whenOnline(), which is given a weak reference to the window because the callback
// itself captures only a bare this.
void CloudFileWinController::reloadMenuAction() {
  whenOnline(*state_, weak_from_this(), [this] {
    // All roots are marked, not just the one being shown, before the category model reloads.
    for (const FileItem::Ptr& root : rootFileItems()) root->needUpdate();
    navigation_->categoryModel().reload();
    statusBar_->updateStorageInfo();
    // With no location shown, the categories and the storage figures have still been refreshed.
    if (!parentFileItem()) return;
    parentFileItem()->needUpdate();
    listShownChildren();
  });
}

void CloudFileWinController::deselectAllRows() {
  const WindowSelectionChange own(*this);
  fileSelection_->clearSelection();
}

// Hands the selection model to the list so the selection can follow its items to their new rows.
// sortShownChildren() does not, and leaves it to its caller to select them again.
void CloudFileWinController::resortShownChildren(SortKey key, Qt::SortOrder order) {
  const WindowSelectionChange own(*this);
  fileListModel_->resort(*fileSelection_, key, order);
}

// Until a sort key is chosen, the children stay in the order the listing gave.
void CloudFileWinController::sortShownChildren() {
  if (display_.sortKey) fileListModel_->sortChildren(*display_.sortKey, display_.sortOrder);
}

void CloudFileWinController::updateWindowTitle() {
  // The name decides whether there is a title of its own, but the path is what it shows:
  // /Documents gives "kestrum cloud - /Documents". No location, or one with an empty name, gets
  // the plain title.
  display_.title = parentFileItem() && !parentFileItem()->name().isEmpty()
                       ? formatObjects(QStringLiteral("kestrum cloud - %@"), {parentFileItem()->path()})
                       : kTitle;
  notifyView();
}

// Search is offered under the same condition as a title of its own: a location with a name, which
// also fills the placeholder.
void CloudFileWinController::updateSearchPlaceholder() {
  const bool named = parentFileItem() && !parentFileItem()->name().isEmpty();
  display_.searchEnabled = named;
  display_.searchPlaceholder =
      named ? localized("searchPlaceholder").arg(parentFileItem()->name()) : QString();
  notifyView();
}

void CloudFileWinController::reloadFileViews() { reloadKeepingSelection(); }

void CloudFileWinController::validateToolbarItems() { validateMenuItems(); }

void CloudFileWinController::setSyncIndicator(const QString& imageName, bool animating) {
  statusBar_->setSyncIndicator(imageName, animating);
}

void CloudFileWinController::setBackupIndicator(const QString& imageName, bool animating) {
  statusBar_->setBackupIndicator(imageName, animating);
}

void CloudFileWinController::setBackupStatusLabel(const QString& label) {
  statusBar_->setBackupStatusLabel(label);
}

void CloudFileWinController::showOnlineState(bool online) { statusBar_->showOnlineState(online); }

// Calling this on a visible window leaves visible unchanged, but the raised count still tells the
// view to act.
void CloudFileWinController::showWindow() {
  display_.visible = true;
  ++display_.raiseCount;
  notifyView();
}

// Only hides the window: it stays in the window manager's list, so showWindow() can bring it back.
void CloudFileWinController::orderOut() {
  display_.visible = false;
  notifyView();
}

// A registered view is left to do the closing; a controller without one goes straight to taking
// itself off the list.
void CloudFileWinController::close() {
  if (closeView_)
    closeView_();
  else
    windowWillClose();
}

// Hides the window and gives up the list's reference to it. A window that is not in the list is
// only hidden.
void CloudFileWinController::windowWillClose() {
  display_.visible = false;
  QList<std::shared_ptr<CloudFileWindow>>& windows =
      WinManager::sharedInstance().cloudFileWinControllerArray();
  // Removing the last reference destroys this controller: keep it until the removal is over.
  for (qsizetype i = 0; i < windows.size(); ++i) {
    if (windows[i].get() == this) {
      const std::shared_ptr<CloudFileWindow> keep = windows.takeAt(i);
      // Leaving the scope releases keep and may destroy this controller, so nothing may touch a
      // member, or go on with the loop, after this point.
      return;
    }
  }
}

}  // namespace kc
