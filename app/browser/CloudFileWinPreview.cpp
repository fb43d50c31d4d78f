// The preview pane's selection handler.
#include <QItemSelectionModel>

#include "AppLog.h"
#include "CloudFileWinController.h"
#include "DelegateState.h"
#include "Dispatch.h"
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
  // of the same change. Outside the window's own changes, the pane is refreshed on the main queue:
  // the views hear of the reset after this, and the refresh of the window must not run before.
  QObject::connect(fileListModel_.get(), &QAbstractItemModel::modelReset, actionOwner_.get(), [this] {
    windowSelectionChanged_ = true;
    if (windowSelectionDepth_ > 0) return;
    Dispatch::mainAsync([this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.expired() && windowSelectionDepth_ == 0) windowSelectionDidChange();
    });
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
      rows.size() == 1 && parentFileItem() ? fileListModel_->fileItem(rows.first().row()) : nullptr;
  if (keepSameItem && item && previewPane_->shows(*item)) return;
  previewPane_->reset();
  if (!item) return;
  if (item->isDirectory() || parentFileItem()->isTrash() || parentFileItem()->isTrashSearch()) {
    previewPane_->showNoPreview(*item, false);
    return;
  }
  QList<PreviewKind> kinds =
      PreviewKinds::fromProperties(Properties::sharedInstance()).kindsFor(item->name(), item->size());
  // Nothing is downloaded for a pane nobody sees; showPreview() comes back here.
  if (!display_.previewShown) kinds.clear();
  if (!kinds.isEmpty() && !state_->onlineFlag) {
    // The pane shows what it knows without the cloud; only the user's own choice is told. The
    // alert comes last: while it is up, the selection may change again or the window close.
    previewPane_->preview(*item, {});
    if (userSelection) onlineGuard();
    return;
  }
  previewPane_->preview(*item, kinds);
}

void CloudFileWinController::previewMovieFailed(const QString& movieFile, const QString& description) {
  previewPane_->movieFailed(movieFile, description);
}

}  // namespace kc
