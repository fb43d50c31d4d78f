#include "CloudFileWinPreview.h"

#include <QItemSelectionModel>

#include "DelegateState.h"
#include "Dispatch.h"
#include "FileListModel.h"
#include "OnlineGuard.h"
#include "PreviewKinds.h"
#include "PreviewPane.h"
#include "Properties.h"

namespace kc {

CloudFileWinPreview::OwnChange::OwnChange(CloudFileWinPreview& preview) : preview_(preview) {
  ++preview_.ownChangeDepth_;
}

CloudFileWinPreview::OwnChange::~OwnChange() {
  if (--preview_.ownChangeDepth_ == 0) preview_.ownChangeEnded();
}

CloudFileWinPreview::CloudFileWinPreview(FileListModel& files, QItemSelectionModel& selection,
                                         std::shared_ptr<DelegateState> state, Window window)
    : files_(files),
      selection_(selection),
      state_(std::move(state)),
      window_(std::move(window)),
      pane_(std::make_unique<PreviewPane>([this] { window_.changed(); })) {
  QObject::connect(&selection_, &QItemSelectionModel::selectionChanged, &connections_, [this] {
    if (ownChangeDepth_ > 0)
      ownChangeMade_ = true;
    else
      selectionDidChange(true, false);
  });
  // A re-selection that follows a reset is part of the same change. The views hear of the reset
  // after this, and the refresh of the window must not run before.
  QObject::connect(&files_, &QAbstractItemModel::modelReset, &connections_, [this] {
    ownChangeMade_ = true;
    if (ownChangeDepth_ > 0) return;
    Dispatch::mainAsync([this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.expired() && ownChangeDepth_ == 0) ownChangeEnded();
    });
  });
}

CloudFileWinPreview::~CloudFileWinPreview() = default;

void CloudFileWinPreview::paneShown() { selectionDidChange(false, false); }

void CloudFileWinPreview::ownChangeEnded() {
  if (!ownChangeMade_) return;
  ownChangeMade_ = false;
  selectionDidChange(false, true);
}

void CloudFileWinPreview::selectionDidChange(bool userSelection, bool keepSameItem) {
  const QModelIndexList rows = selection_.selectedRows();
  const FileItem::Ptr location = window_.location();
  const FileItem::Ptr item = rows.size() == 1 && location ? files_.fileItem(rows.first().row()) : nullptr;
  if (keepSameItem && item && pane_->shows(*item)) return;
  pane_->reset();
  if (!item) return;
  if (item->isDirectory() || location->isTrash() || location->isTrashSearch()) {
    pane_->showNoPreview(*item, false);
    return;
  }
  QList<PreviewKind> kinds =
      PreviewKinds::fromProperties(Properties::sharedInstance()).kindsFor(item->name(), item->size());
  // Nothing is downloaded for a pane nobody sees; paneShown() comes back here.
  if (!window_.shown()) kinds.clear();
  if (!kinds.isEmpty() && !state_->onlineFlag) {
    // The pane shows what it knows without the cloud; only the user's own choice is told. The
    // alert comes last: while it is up, the selection may change again or the window close.
    pane_->preview(*item, {});
    if (userSelection) onlineGuard(*state_);
    return;
  }
  pane_->preview(*item, kinds);
}

void CloudFileWinPreview::movieFailed(const QString& movieFile, const QString& description) {
  pane_->movieFailed(movieFile, description);
}

}  // namespace kc
