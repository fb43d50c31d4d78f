/*
 * Serves a lazily filled folder tree to Qt's views from nodes that mirror the file items. A view's
 * fetchMore() starts a listing through list(), whose callback hands the node to syncRows(), and
 * that announces each row change before making it. reload() takes the same path for folders
 * already asked for, or syncs them directly when no listing is due. Model indexes carry raw node
 * pointers, so a node must leave the tree only between the begin and end calls of a removal.
 */
#include "CategoryModel.h"

#include <QPointer>
#include <algorithm>
#include <functional>

#include "BrowserRoles.h"

namespace kc {

// Shared ownership lets a listing's callback hold a weak pointer and notice that its row is gone.
// The raw parent pointer holds because a parent owns its children.
struct CategoryModel::Node {
  FileItem::Ptr item;  // null for the invisible root
  Node* parent = nullptr;
  std::vector<std::shared_ptr<Node>> children;
  bool asked = false;    // a view fetched its rows: reload() keeps them up to date
  bool fetched = false;  // a listing of its item ended complete
  bool fetching = false;

  int rowOf(const Node* child) const {
    const auto at = std::find_if(children.begin(), children.end(),
                                 [child](const std::shared_ptr<Node>& node) { return node.get() == child; });
    return at == children.end() ? -1 : int(at - children.begin());
  }
  // Reads the item, so callers must rule out the root first.
  bool canHaveChildren() const { return item->isDirectory() && !item->isTrash(); }
};

CategoryModel::CategoryModel(QList<FileItem::Ptr> rootFileItems, QObject* parent)
    : QAbstractItemModel(parent), rootFileItems_(std::move(rootFileItems)), root_(std::make_shared<Node>()) {
  root_->fetched = true;
  for (const FileItem::Ptr& item : rootFileItems_) {
    auto node = std::make_shared<Node>();
    node->item = item;
    node->parent = root_.get();
    root_->children.push_back(node);
  }
}

CategoryModel::~CategoryModel() = default;

CategoryModel::Node* CategoryModel::nodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

// The row is searched for at each call, since moves and removals shift it. The root and null both
// give the invalid index, which is how Qt names the top level.
QModelIndex CategoryModel::indexOfNode(const Node* node) const {
  if (!node || node == root_.get()) return QModelIndex();
  return createIndex(node->parent->rowOf(node), 0, const_cast<Node*>(node));
}

FileItem::Ptr CategoryModel::fileItem(const QModelIndex& index) const {
  return index.isValid() ? nodeOf(index)->item : nullptr;
}

QModelIndex CategoryModel::indexOf(const QString& path) const {
  // Depth first: a child is tested, then everything below it, before its next sibling.
  std::function<const Node*(const Node&)> find = [&](const Node& node) -> const Node* {
    for (const std::shared_ptr<Node>& child : node.children) {
      if (child->item->path() == path) return child.get();
      if (const Node* below = find(*child)) return below;
    }
    return nullptr;
  };
  return indexOfNode(find(*root_));
}

QModelIndex CategoryModel::index(int row, int column, const QModelIndex& parent) const {
  const Node* node = nodeOf(parent);
  if (column != 0 || row < 0 || row >= int(node->children.size())) return QModelIndex();
  return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex CategoryModel::parent(const QModelIndex& child) const {
  return child.isValid() ? indexOfNode(nodeOf(child)->parent) : QModelIndex();
}

int CategoryModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return int(nodeOf(parent)->children.size());
}

int CategoryModel::columnCount(const QModelIndex&) const { return 1; }

QVariant CategoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  const FileItem& item = *nodeOf(index)->item;
  switch (role) {
    case Qt::DisplayRole:
      return item.name();
    case BrowserRoles::IconNameRole:
      return item.icon();
    default:
      return QVariant();
  }
}

bool CategoryModel::hasChildren(const QModelIndex& parent) const {
  const Node* node = nodeOf(parent);
  if (node == root_.get()) return !node->children.empty();
  // A folder not yet listed claims children while it has no rows, so that a view offers to expand
  // it. Once a complete listing proves it empty, the claim ends.
  return node->canHaveChildren() && (!node->fetched || !node->children.empty());
}

bool CategoryModel::canFetchMore(const QModelIndex& parent) const {
  const Node* node = nodeOf(parent);
  return node != root_.get() && node->canHaveChildren() && !node->fetched && !node->fetching;
}

void CategoryModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  Node* node = nodeOf(parent);
  // Finds the owning pointer in the parent's rows, because list() needs one to make its weak
  // pointer from.
  list(node->parent->children[size_t(node->parent->rowOf(node))]);
}

bool CategoryModel::isFetching() const { return fetching_ > 0; }

void CategoryModel::list(const std::shared_ptr<Node>& node) {
  node->asked = true;
  // Set before the listing starts, so that canFetchMore() and reload() do not start a second one
  // for this node.
  node->fetching = true;
  ++fetching_;
  std::weak_ptr<Node> listed = node;
  node->item->updateChildren([model = QPointer<CategoryModel>(this), listed](bool complete) {
    if (!model) return;
    // Counted down before the node is checked; otherwise a row removed during its listing would
    // leave isFetching() true for good.
    --model->fetching_;
    const std::shared_ptr<Node> node = listed.lock();
    if (!node) return;  // its row went away meanwhile
    node->fetching = false;
    // A failed or cancelled listing (a cancel may come from another requester of the same node)
    // shows what the node holds and leaves the folder to fetch again, by a view or by reload().
    node->fetched = node->fetched || complete;
    model->syncRows(*node);
  });
}

void CategoryModel::dropRows(Node& node, int first, int last) {
  std::vector<std::shared_ptr<Node>>& rows = node.children;
  // Raised before beginRemoveRows(), because views and selections already react to the signal it
  // sends.
  removingRows_ = true;
  beginRemoveRows(indexOfNode(&node), first, last);
  // The last row is inclusive in Qt's calls but exclusive in erase(), hence the extra 1.
  rows.erase(rows.begin() + first, rows.begin() + last + 1);
  endRemoveRows();
  removingRows_ = false;
}

// Walks both lists with one index; the rows before it already match the folders. With rows A, B, C
// and folders C, A, D: C moves to the front, A matches, B is dropped, and D is inserted at row 2.
void CategoryModel::syncRows(Node& node) {
  const QList<FileItem::Ptr> folders = node.item->childrenOfDir();
  const QModelIndex parent = indexOfNode(&node);
  std::vector<std::shared_ptr<Node>>& rows = node.children;
  const auto rowOfItem = [&rows](const FileItem::Ptr& item, size_t from) {
    for (size_t i = from; i < rows.size(); ++i)
      if (rows[i]->item == item) return int(i);
    return -1;
  };
  size_t i = 0;
  while (i < size_t(folders.size()) || i < rows.size()) {
    if (i >= size_t(folders.size())) {
      // All wanted folders are placed, so whatever rows remain are surplus and go in one removal.
      dropRows(node, int(i), int(rows.size()) - 1);
      break;
    }
    const FileItem::Ptr& wanted = folders.at(qsizetype(i));
    if (i < rows.size() && rows[i]->item == wanted) {
      ++i;
      continue;
    }
    if (const int later = rowOfItem(wanted, i + 1); later >= 0) {
      // The row always moves up, so the target needs no adjustment for the gap it leaves, and Qt's
      // ban on moving a row onto its own place is never met.
      beginMoveRows(parent, later, later, parent, int(i));
      std::shared_ptr<Node> moved = rows[size_t(later)];
      rows.erase(rows.begin() + later);
      rows.insert(rows.begin() + qsizetype(i), moved);
      endMoveRows();
    } else if (i < rows.size() && !folders.contains(rows[i]->item)) {
      dropRows(node, int(i), int(i));
      // The index stays, since the next row has slid into this place and must be compared with the
      // same folder.
      continue;
    } else {
      beginInsertRows(parent, int(i), int(i));
      auto inserted = std::make_shared<Node>();
      inserted->item = wanted;
      inserted->parent = &node;
      rows.insert(rows.begin() + qsizetype(i), inserted);
      endInsertRows();
    }
    ++i;
  }
}

void CategoryModel::reload() {
  // Collected first and weakly, because syncing one folder changes the rows being walked and can
  // drop nodes further down the list.
  std::vector<std::weak_ptr<Node>> asked;
  std::function<void(const Node&)> collect = [&](const Node& node) {
    for (const std::shared_ptr<Node>& child : node.children) {
      if (child->asked) asked.push_back(child);
      collect(*child);
    }
  };
  collect(*root_);
  for (const std::weak_ptr<Node>& weak : asked) {
    const std::shared_ptr<Node> node = weak.lock();
    // A listing under way syncs the rows itself when it ends.
    if (!node || node->fetching) continue;
    if (node->item->updateFlag()) {
      list(node);
    } else {
      // Listed complete meanwhile, for another requester of the same node.
      node->fetched = true;
      syncRows(*node);
    }
  }
}

}  // namespace kc
