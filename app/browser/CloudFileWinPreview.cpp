// The preview pane's selection handler.
#include <QItemSelectionModel>

#include "AppLog.h"
#include "CloudFileWinController.h"
#include "DelegateState.h"
#include "FileListModel.h"
#include "PreviewKinds.h"
#include "PreviewPane.h"
#include "Properties.h"

namespace kc {

void CloudFileWinController::connectPreviewPane() {
  QObject::connect(fileSelection_.get(), &QItemSelectionModel::selectionChanged, actionOwner_.get(),
                   [this] { tableViewSelectionDidChange(); });
  // A reset of the rows drops the selection without a signal; a re-selection that follows is a
  // change of its own.
  QObject::connect(fileListModel_.get(), &QAbstractItemModel::modelReset, actionOwner_.get(), [this] {
    const WindowSelectionChange own(*this);
    tableViewSelectionDidChange();
  });
}

void CloudFileWinController::tableViewSelectionDidChange() {
  const bool userSelection = windowSelectionDepth_ == 0;
  previewPane_->reset();
  const QModelIndexList rows = fileSelection_->selectedRows();
  if (rows.size() != 1 || !parentFileItem_) return;
  const FileItem::Ptr item = fileListModel_->fileItem(rows.first().row());
  if (!item) return;
  if (item->isDirectory() || parentFileItem_->isTrash() || parentFileItem_->isTrashSearch()) {
    previewPane_->showNoPreview(*item, false);
    return;
  }
  QList<PreviewKind> kinds =
      PreviewKinds::fromProperties(Properties::sharedInstance()).kindsFor(item->name(), item->size());
  // Nothing is downloaded for a pane nobody sees; showPreview() comes back here.
  if (!display_.previewShown) kinds.clear();
  if (!kinds.isEmpty() && !state_->onlineFlag) {
    // Only the user's own choice is told; the pane shows what it knows without the cloud.
    if (userSelection) onlineGuard();
    kinds.clear();
  }
  previewPane_->preview(*item, kinds);
}

void CloudFileWinController::previewMovieFailed(const QString& movieFile, const QString& description) {
  previewPane_->movieFailed(movieFile, description);
}

}  // namespace kc
