// The category sidebar's model: at the top level a window's root nodes, below a folder its folder
// children (childrenOfDir()). A folder not in the trash has children to show; they are fetched
// lazily: fetchMore() starts the node's listing and the rows come in when it ends. A listing that
// ends incomplete (failed, or cancelled by any requester of the node) leaves the folder to fetch
// again. reload() is the sidebar's "reload its data": every folder whose rows were fetched lists
// again when its node needs a listing (marked by needUpdate(), or its last listing incomplete), and
// shows its node's folder children as they stand now otherwise.
//
// The model keeps its own tree of the rows it has announced, so a merge of a node's children never
// changes what a view reads before the model said so; rows are kept, moved, removed and inserted
// one by one, so a view keeps the expansion and selection of the rows that stay.
//
// Read-only to its views: column 0 only, Qt::DisplayRole the name, BrowserRoles::IconNameRole the
// icon's image name.
//
// Thread safety: main thread only.
#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <memory>

#include "FileItem.h"

namespace kc {

class CategoryModel : public QAbstractItemModel {
 public:
  explicit CategoryModel(QList<FileItem::Ptr> rootFileItems, QObject* parent = nullptr);
  ~CategoryModel() override;

  const QList<FileItem::Ptr>& rootFileItems() const { return rootFileItems_; }
  // The node of a row; null for an invalid index.
  FileItem::Ptr fileItem(const QModelIndex& index) const;
  // The first row, top-down among the rows fetched so far, whose node has that path.
  QModelIndex indexOf(const QString& path) const;
  void reload();
  // True while a listing started by fetchMore() or reload() runs.
  bool isFetching() const;
  // True while rows go away because their folders did: a selection that ends meanwhile was not
  // ended by the user.
  bool isRemovingRows() const { return removingRows_; }

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  struct Node;

  Node* nodeOf(const QModelIndex& index) const;
  QModelIndex indexOfNode(const Node* node) const;
  void list(const std::shared_ptr<Node>& node);
  // Brings the node's rows in line with its item's folder children.
  void syncRows(Node& node);
  void dropRows(Node& node, int first, int last);

  QList<FileItem::Ptr> rootFileItems_;
  std::shared_ptr<Node> root_;
  int fetching_ = 0;
  bool removingRows_ = false;
};

}  // namespace kc
