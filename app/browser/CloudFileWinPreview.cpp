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
  QObject::connect(fileSelection_.get(), &QItemSelectionModel::selectionChanged, actionOwner_.get(), [this] {
    if (windowSelectionDepth_ > 0)
      windowSelectionChanged_ = true;
    else
      tableViewSelectionDidChange();
  });
  // A reset of the rows drops the selection without a signal; a re-selection that follows is part
  // of the same change.
  QObject::connect(fileListModel_.get(), &QAbstractItemModel::modelReset, actionOwner_.get(), [this] {
    const WindowSelectionChange own(*this);
    windowSelectionChanged_ = true;
  });
}

void CloudFileWinController::tableViewSelectionDidChange() { selectionDidChange(true, false); }

void CloudFileWinController::windowSelectionDidChange() {
  if (!windowSelectionChanged_) return;
  windowSelectionChanged_ = false;
  selectionDidChange(false, true);
}

void CloudFileWinController::selectionDidChange(bool userSelection, bool keepSameItem) {
  const QModelIndexList rows = fileSelection_->selectedRows();
  const FileItem::Ptr item =
      rows.size() == 1 && parentFileItem_ ? fileListModel_->fileItem(rows.first().row()) : nullptr;
  if (keepSameItem && item && previewPane_->shows(*item)) return;
  previewPane_->reset();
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
