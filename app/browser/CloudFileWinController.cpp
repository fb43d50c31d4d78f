// Creation, navigation, the sidebar, the address bar, the search and the title of the window.
// The list view's commands, the actions' rules and the bottom bar are in CloudFileWinCommands.cpp.
#include "CloudFileWinController.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSet>

#include "Alerts.h"
#include "BrowserWindowHooks.h"
#include "Bundle.h"
#include "CategoryModel.h"
#include "DelegateState.h"
#include "FileListModel.h"
#include "IconViewThumbnails.h"
#include "ObjectFormat.h"
#include "OnlineGuard.h"
#include "PreviewPane.h"
#include "RootFileItems.h"
#include "Server.h"
#include "SyncManager.h"
#include "UserDefaults.h"
#include "WinManager.h"
#include "backup/BackupManager.h"

namespace kc {
namespace {

const QString kSearchPrefix = QStringLiteral("Search:");

QString lastComponent(const QString& path) { return path.section(u'/', -1); }

// What finds a row again after a listing replaced its node: the path, and the number where the
// backend gives one (trash entries may share a former path).
QString selectionKey(const FileItem& item) {
  const std::optional<quint64> number = item.fileNumber();
  return number ? item.path() + QChar(0) + QString::number(*number) : item.path();
}

}  // namespace

CloudFileWinController::CloudFileWinController(std::shared_ptr<DelegateState> state,
                                               std::shared_ptr<StatusDisplay> status,
                                               std::shared_ptr<ApplicationActions> applicationActions)
    : state_(std::move(state)),
      status_(std::move(status)),
      applicationActions_(std::move(applicationActions)),
      rootFileItems_(RootFileItems::make(Server::sharedInstance().baseSettings())),
      categoryModel_(std::make_unique<CategoryModel>(rootFileItems_)),
      categorySelection_(std::make_unique<QItemSelectionModel>(categoryModel_.get())),
      fileListModel_(std::make_unique<FileListModel>()),
      fileSelection_(std::make_unique<QItemSelectionModel>(fileListModel_.get())),
      actionOwner_(std::make_unique<QObject>()),
      previewPane_(std::make_unique<PreviewPane>([this] { notifyView(); })),
      thumbnails_(std::make_unique<IconViewThumbnails>([this] {
        if (isIconView_) imagebrowserViewReloadData();
      })) {
  createActions();
  QObject::connect(categorySelection_.get(), &QItemSelectionModel::selectionChanged, actionOwner_.get(),
                   [this] { outlineViewSelectionDidChange(); });
  QObject::connect(fileSelection_.get(), &QItemSelectionModel::selectionChanged, actionOwner_.get(),
                   [this] { validateMenuItems(); });
  fileCommands_.setBusyChanged([this] { validateMenuItems(); });
  connectPreviewPane();

  // The view's state as the user left it.
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  isIconView_ = defaults.stringForKey("fileTabView") == kIconViewTab;
  display_.fileTab = isIconView_ ? kIconViewTab : kListViewTab;
  showToolbar(defaults.boolForKey("showToolbar"));
  showAddressbar(defaults.boolForKey("showAddressbar"));

  BrowserWindowHooks::showSyncState(*this, SyncManager::sharedInstance().isRunning());
  const BackupManager& backup = BackupManager::sharedInstance();
  BrowserWindowHooks::showBackupState(*this, backup.isRunning() && backup.autoFlag());
  showOnlineState(state_->onlineFlag);

  // Nothing chosen: the null marker is history entry 0.
  changeParentFileItem(nullptr);
  categoryModel_->reload();
  updateStorageInfo();
}

CloudFileWinController::~CloudFileWinController() {
  if (parentFileItem_) parentFileItem_->cancelUpdateChildren(true);
}

void CloudFileWinController::setViewUpdate(std::function<void()> update) { viewUpdate_ = std::move(update); }

void CloudFileWinController::setCloseView(std::function<void()> closeView) {
  closeView_ = std::move(closeView);
}

void CloudFileWinController::setTransferPickers(std::shared_ptr<TransferPickers> pickers) {
  transferPickers_ = std::move(pickers);
}

void CloudFileWinController::notifyView() {
  if (viewUpdate_) viewUpdate_();
}

bool CloudFileWinController::onlineGuard() const { return kc::onlineGuard(*state_); }

void CloudFileWinController::changeParentFileItem(const FileItem::Ptr& item) {
  ++navigation_;
  ++historyIndex_;
  if (historyIndex_ < history_.size()) {
    history_[historyIndex_] = item;
    history_.resize(historyIndex_ + 1);
  } else {
    history_.append(item);
  }
  if (parentFileItem_) parentFileItem_->cancelUpdateChildren(true);
  showLocation(item);
}

void CloudFileWinController::showLocation(const FileItem::Ptr& item) {
  // Back and Forward as well: the left folder's thumbnails would hold up the new one's.
  thumbnails_->dropQueued();
  parentFileItem_ = item;
  display_.searchText = item ? item->searchStr() : QString();
  if (item) {
    display_.addressText = item->path();
    selectSidebarRow(item);
  } else {
    display_.addressText.clear();
    clearSidebarSelection();
  }
  const bool trashOrSearch = item && (item->isTrash() || item->isSearch());
  display_.placeColumnVisible = trashOrSearch;
  display_.nameColumnEditable = !trashOrSearch;
  fileListModel_->setNameEditable(!trashOrSearch);
  {
    const WindowSelectionChange own(*this);
    fileSelection_->clearSelection();
  }
  showChildren();
  updateSearchPlaceholder();
  updateWindowTitle();
}

void CloudFileWinController::selectSidebarRow(const FileItem::Ptr& item) {
  // The row of the location, else of its nearest folder the sidebar shows (a search's, its
  // folder's).
  QString path = item->isSearch() ? item->path().mid(kSearchPrefix.size()) : item->path();
  QModelIndex row = categoryModel_->indexOf(path);
  while (!row.isValid() && path.lastIndexOf(u'/') > 0) {
    path.truncate(path.lastIndexOf(u'/'));
    row = categoryModel_->indexOf(path);
  }
  if (!row.isValid()) {
    clearSidebarSelection();
    return;
  }
  if (categorySelection_->isRowSelected(row.row(), row.parent())) return;
  categorySelectEventFlag_ = false;
  categorySelection_->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // A selection that did not change sends nothing; the next change is the user's again.
  categorySelectEventFlag_ = true;
}

void CloudFileWinController::clearSidebarSelection() {
  if (!categorySelection_->hasSelection()) return;
  categorySelectEventFlag_ = false;
  categorySelection_->clearSelection();
  categorySelectEventFlag_ = true;
}

void CloudFileWinController::showChildren() {
  fileListModel_->setParentFileItem(parentFileItem_);
  validateMenuItems();
  listShownChildren();
}

void CloudFileWinController::listShownChildren() {
  const FileItem::Ptr shown = parentFileItem_;
  if (!shown) return;
  shown->updateChildren([this, alive = std::weak_ptr<bool>(alive_), shown](bool) {
    // The window may have moved on, or closed, while the folder was listed.
    if (alive.expired() || parentFileItem_ != shown) return;
    // One change of the window's: the sort may reset the rows before the items are selected again.
    const WindowSelectionChange own(*this);
    // Taken before the sort, which resets the list when the listing changed its rows.
    const QSet<QString> selected = selectedKeys();
    sortShownChildren();
    reloadSelecting(selected);
  });
}

QSet<QString> CloudFileWinController::selectedKeys() const {
  QSet<QString> keys;
  for (const QModelIndex& row : fileSelection_->selectedRows())
    if (const FileItem::Ptr item = fileListModel_->fileItem(row.row())) keys.insert(selectionKey(*item));
  return keys;
}

void CloudFileWinController::reloadKeepingSelection() { reloadSelecting(selectedKeys()); }

void CloudFileWinController::reloadSelecting(const QSet<QString>& keys) {
  const WindowSelectionChange own(*this);
  fileListModel_->reload();
  for (int row = 0; row < fileListModel_->rowCount(); ++row)
    if (keys.contains(selectionKey(*fileListModel_->fileItem(row))))
      fileSelection_->select(fileListModel_->index(row, 0),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
  validateMenuItems();
}

void CloudFileWinController::sortShownChildren() {
  if (display_.sortKey) fileListModel_->sortChildren(*display_.sortKey, display_.sortOrder);
}

void CloudFileWinController::prevButtonAction() {
  if (!onlineGuard()) return;
  if (historyIndex_ < 1) return;
  // With no sidebar row selected the location shown was dropped without a history entry, so the
  // current entry is shown again.
  if (categorySelection_->hasSelection()) --historyIndex_;
  ++navigation_;
  showLocation(history_[historyIndex_]);
  categorySelectEventFlag_ = true;
}

void CloudFileWinController::nextButtonAction() {
  if (!onlineGuard()) return;
  if (historyIndex_ >= history_.size() - 1) return;
  ++historyIndex_;
  ++navigation_;
  showLocation(history_[historyIndex_]);
}

void CloudFileWinController::parentButtonAction() {
  if (!onlineGuard()) return;
  if (!parentFileItem_) return;
  if (const FileItem::Ptr parent = parentFileItem_->parent()) changeParentFileItem(parent);
}

void CloudFileWinController::addressTextFieldAction(const QString& text) {
  if (text.isEmpty()) return;
  if (!onlineGuard()) return;
  const QStringList components = text.split(u'/', Qt::SkipEmptyParts);
  FileItem::Ptr root;
  if (text.startsWith(u'/') && !components.isEmpty()) {
    const QString rootPath = u'/' + components.first();
    for (const FileItem::Ptr& candidate : rootFileItems_) {
      if (candidate->path() == rootPath || candidate->name() == components.first()) {
        root = candidate;
        break;
      }
    }
  }
  // The address bar never goes below the trash's top level.
  if (!root || (root->isTrash() && components.size() > 1)) {
    addressNotFound();
    return;
  }
  // A later address, like any other move, ends this walk.
  walkAddress(root, components.mid(1), ++navigation_);
}

void CloudFileWinController::addressNotFound() {
  Alerts::show("errorDialogTitle", "directoryNotExistMessage", "ok");
}

void CloudFileWinController::walkAddress(const FileItem::Ptr& node, QStringList components,
                                         quint64 navigation) {
  if (components.isEmpty()) {
    if (!node->isDirectory())
      addressNotFound();
    else if (!parentFileItem_ || node->path() != parentFileItem_->path())
      changeParentFileItem(node);
    return;
  }
  node->updateChildren(
      [this, alive = std::weak_ptr<bool>(alive_), node, components, navigation](bool complete) {
        if (alive.expired() || navigation != navigation_) return;
        for (const FileItem::Ptr& child : node->children()) {
          if (lastComponent(child->path()) == components.first()) {
            walkAddress(child, components.mid(1), navigation);
            return;
          }
        }
        // A listing that failed says nothing of the folder's children.
        if (complete) addressNotFound();
      });
}

void CloudFileWinController::searchFieldAction(const QString& text) {
  if (!onlineGuard()) return;
  const FileItem::Ptr current = parentFileItem_;
  if (!current || text == current->searchStr()) return;
  FileItem::Ptr next;
  if (!current->isSearch())
    next = FileItem::makeSearch(kSearchPrefix + current->path(), current->name(), text, current->parent());
  else if (!text.isEmpty())
    next = FileItem::makeSearch(current->path(), current->name(), text, current->parent());
  else
    next =
        FileItem::make(current->path().mid(kSearchPrefix.size()), current->name(), true, current->parent());
  changeParentFileItem(next);
}

void CloudFileWinController::categoryOutlineViewClickAction() {
  // A click that changed the selection has navigated already.
  const QModelIndexList rows = categorySelection_->selectedRows();
  const FileItem::Ptr node = rows.isEmpty() ? nullptr : categoryModel_->fileItem(rows.first());
  if (!node || (parentFileItem_ && parentFileItem_->path() == node->path())) return;
  if (!onlineGuard()) return;
  showSidebarNode(node);
}

bool CloudFileWinController::categoryOutlineViewDoubleClickAction() {
  if (!onlineGuard()) return false;
  return categorySelection_->hasSelection();
}

void CloudFileWinController::outlineViewSelectionDidChange() {
  // A change the window made itself is not the user's navigation, online or not.
  if (!categorySelectEventFlag_) {
    categorySelectEventFlag_ = true;
    return;
  }
  // Nor is a selected row that went away with its folder: the location shown stays.
  if (categoryModel_->isRemovingRows()) return;
  if (!onlineGuard()) return;
  const QModelIndexList rows = categorySelection_->selectedRows();
  const FileItem::Ptr node = rows.isEmpty() ? nullptr : categoryModel_->fileItem(rows.first());
  if (!node) {
    ++navigation_;
    display_.addressText.clear();
    parentFileItem_ = nullptr;
    fileListModel_->setParentFileItem(nullptr);
    validateMenuItems();
    updateWindowTitle();
    updateSearchPlaceholder();
    return;
  }
  showSidebarNode(node);
}

void CloudFileWinController::showSidebarNode(const FileItem::Ptr& node) {
  node->needUpdate();
  categoryModel_->reload();
  // The reload may have dropped the selection; the same row is selected again quietly.
  selectSidebarRow(node);
  // The sidebar's node is not shown itself: a fresh node for its folder is listed anew.
  changeParentFileItem(FileItem::make(node->path(), node->name(), true, node->parent()));
}

void CloudFileWinController::updateWindowTitle() {
  display_.title = parentFileItem_ && !parentFileItem_->name().isEmpty()
                       ? formatObjects(QStringLiteral("kestrum cloud - %@"), {parentFileItem_->path()})
                       : kTitle;
  notifyView();
}

void CloudFileWinController::updateSearchPlaceholder() {
  const bool named = parentFileItem_ && !parentFileItem_->name().isEmpty();
  display_.searchEnabled = named;
  display_.searchPlaceholder =
      named ? localized("searchPlaceholder").arg(parentFileItem_->name()) : QString();
  notifyView();
}

void CloudFileWinController::showWindow() {
  display_.visible = true;
  ++display_.raiseCount;
  notifyView();
}

void CloudFileWinController::orderOut() {
  display_.visible = false;
  notifyView();
}

void CloudFileWinController::close() {
  if (closeView_)
    closeView_();
  else
    windowWillClose();
}

void CloudFileWinController::windowWillClose() {
  display_.visible = false;
  QList<std::shared_ptr<CloudFileWindow>>& windows =
      WinManager::sharedInstance().cloudFileWinControllerArray();
  // Removing the last reference destroys this controller: keep it until the removal is over.
  for (qsizetype i = 0; i < windows.size(); ++i) {
    if (windows[i].get() == this) {
      const std::shared_ptr<CloudFileWindow> keep = windows.takeAt(i);
      return;
    }
  }
}

}  // namespace kc
