#include "CloudFileWinNavigation.h"

#include <QItemSelectionModel>

#include "Alerts.h"
#include "Bundle.h"
#include "CategoryModel.h"
#include "DelegateState.h"
#include "OnlineGuard.h"

namespace kc {
namespace {

const QString kSearchPrefix = QStringLiteral("Search:");

QString lastComponent(const QString& path) { return path.section(u'/', -1); }

}  // namespace

CloudFileWinNavigation::CloudFileWinNavigation(std::shared_ptr<DelegateState> state,
                                               const QList<FileItem::Ptr>& roots, Window window)
    : state_(std::move(state)),
      window_(std::move(window)),
      categoryModel_(std::make_unique<CategoryModel>(roots)),
      categorySelection_(std::make_unique<QItemSelectionModel>(categoryModel_.get())) {
  QObject::connect(categorySelection_.get(), &QItemSelectionModel::selectionChanged, categorySelection_.get(),
                   [this] { outlineViewSelectionDidChange(); });
}

CloudFileWinNavigation::~CloudFileWinNavigation() {
  if (parentFileItem_) parentFileItem_->cancelUpdateChildren(true);
}

const QList<FileItem::Ptr>& CloudFileWinNavigation::rootFileItems() const {
  return categoryModel_->rootFileItems();
}

void CloudFileWinNavigation::whenOnline(std::function<void()> proceed) {
  kc::whenOnline(*state_, alive_, std::move(proceed));
}

void CloudFileWinNavigation::changeParentFileItem(const FileItem::Ptr& item) {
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

void CloudFileWinNavigation::showLocation(const FileItem::Ptr& item) {
  parentFileItem_ = item;
  if (item)
    selectSidebarRow(item);
  else
    clearSidebarSelection();
  window_.showLocation();
}

void CloudFileWinNavigation::selectSidebarRow(const FileItem::Ptr& item) {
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

void CloudFileWinNavigation::clearSidebarSelection() {
  if (!categorySelection_->hasSelection()) return;
  categorySelectEventFlag_ = false;
  categorySelection_->clearSelection();
  categorySelectEventFlag_ = true;
}

void CloudFileWinNavigation::prevButtonAction() {
  whenOnline([this] {
    if (historyIndex_ < 1) return;
    // A location dropped without a history entry (the user cleared the sidebar's selection) shows
    // the current entry again; the top of the cloud, which has no sidebar row, goes back as any
    // other.
    if (parentFileItem_ == history_[historyIndex_]) --historyIndex_;
    ++navigation_;
    showLocation(history_[historyIndex_]);
    categorySelectEventFlag_ = true;
  });
}

void CloudFileWinNavigation::nextButtonAction() {
  whenOnline([this] {
    if (historyIndex_ >= history_.size() - 1) return;
    ++historyIndex_;
    ++navigation_;
    showLocation(history_[historyIndex_]);
  });
}

void CloudFileWinNavigation::parentButtonAction() {
  whenOnline([this] {
    if (!parentFileItem_) return;
    if (const FileItem::Ptr parent = parentFileItem_->parent()) changeParentFileItem(parent);
  });
}

void CloudFileWinNavigation::addressTextFieldAction(const QString& text) {
  if (text.isEmpty()) return;
  whenOnline([this, text] { goToAddress(text); });
}

void CloudFileWinNavigation::goToAddress(const QString& text) {
  const QStringList components = text.split(u'/', Qt::SkipEmptyParts);
  // Every address the window shows begins with "/": "/" alone is the top of the cloud.
  if (text.startsWith(u'/') && components.isEmpty()) {
    if (!parentFileItem_ || !parentFileItem_->isTop()) changeParentFileItem(makeTop());
    return;
  }
  FileItem::Ptr root;
  if (text.startsWith(u'/') && !components.isEmpty()) {
    const QString rootPath = u'/' + components.first();
    for (const FileItem::Ptr& candidate : rootFileItems()) {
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

FileItem::Ptr CloudFileWinNavigation::makeTop() const {
  return FileItem::makeTop(Bundle::mainBundle().localizedString("cloudTopFolderName"), rootFileItems());
}

void CloudFileWinNavigation::addressNotFound() {
  Alerts::show("errorDialogTitle", "directoryNotExistMessage", "ok");
}

void CloudFileWinNavigation::walkAddress(const FileItem::Ptr& node, QStringList components,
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

void CloudFileWinNavigation::searchFieldAction(const QString& text) {
  whenOnline([this, text] { searchFor(text); });
}

void CloudFileWinNavigation::searchFor(const QString& text) {
  const FileItem::Ptr current = parentFileItem_;
  if (!current || text == current->searchStr()) return;
  FileItem::Ptr next;
  if (!current->isSearch())
    next = FileItem::makeSearch(kSearchPrefix + current->path(), current->name(), text, current->parent());
  else if (!text.isEmpty())
    next = FileItem::makeSearch(current->path(), current->name(), text, current->parent());
  else if (current->path() == kSearchPrefix + u'/')
    next = makeTop();  // back on the sidebar's roots, not on a listing of the cloud's top folder
  else
    next =
        FileItem::make(current->path().mid(kSearchPrefix.size()), current->name(), true, current->parent());
  changeParentFileItem(next);
}

void CloudFileWinNavigation::categoryOutlineViewClickAction() {
  // A click that changed the selection has navigated already.
  const QModelIndexList rows = categorySelection_->selectedRows();
  const FileItem::Ptr node = rows.isEmpty() ? nullptr : categoryModel_->fileItem(rows.first());
  if (!node || (parentFileItem_ && parentFileItem_->path() == node->path())) return;
  whenOnline([this, node] { showSidebarNode(node); });
}

void CloudFileWinNavigation::categoryOutlineViewDoubleClickAction(std::function<void()> toggleRow) {
  whenOnline([this, toggleRow = std::move(toggleRow)] {
    if (categorySelection_->hasSelection()) toggleRow();
  });
}

void CloudFileWinNavigation::outlineViewSelectionDidChange() {
  // A change the navigation made itself is not the user's, online or not.
  if (!categorySelectEventFlag_) {
    categorySelectEventFlag_ = true;
    return;
  }
  // Nor is a selected row that went away with its folder: the location shown stays.
  if (categoryModel_->isRemovingRows()) return;
  // The selection as it stands once the check answered: the user may have moved on meanwhile.
  whenOnline([this] {
    const QModelIndexList rows = categorySelection_->selectedRows();
    const FileItem::Ptr node = rows.isEmpty() ? nullptr : categoryModel_->fileItem(rows.first());
    if (!node) {
      ++navigation_;
      parentFileItem_ = nullptr;
      window_.clearLocation();
      return;
    }
    showSidebarNode(node);
  });
}

void CloudFileWinNavigation::showSidebarNode(const FileItem::Ptr& node) {
  node->needUpdate();
  categoryModel_->reload();
  // The reload may have dropped the selection; the same row is selected again quietly.
  selectSidebarRow(node);
  // The sidebar's node is not shown itself: a fresh node for its folder is listed anew.
  changeParentFileItem(FileItem::make(node->path(), node->name(), true, node->parent()));
}

}  // namespace kc
