// The window's commands: what each runs, the rule table applied to them, the bars and the preview
// pane and the commands on the selected rows.
#include <QItemSelectionModel>
#include <algorithm>

#include "AppLog.h"
#include "ApplicationActions.h"
#include "Bundle.h"
#include "BusyCursor.h"
#include "CloudFileWinController.h"
#include "FileListModel.h"
#include "FileOperationAlerts.h"
#include "MenuRules.h"
#include "PropertyFields.h"
#include "PropertyWindowView.h"
#include "Server.h"
#include "SyncManager.h"

namespace kc {

void CloudFileWinController::runCommand(WindowCommand command) {
  const CommandState& state = commandState(command);
  if (!state.enabled || !state.visible) return;
  switch (command) {
    case WindowCommand::NewWindow:
      return applicationActions_->newWindowMenuAction();
    case WindowCommand::NewFolder:
      return fileCommands_->newFolderMenuAction();
    case WindowCommand::Open:
      return opener_->openMenuAction();
    case WindowCommand::OpenWith:
      return;
    case WindowCommand::Download:
      return transfers_->downloadButtonAction();
    case WindowCommand::Upload:
      return;
    case WindowCommand::Property:
      return propertyMenuAction();
    case WindowCommand::SharedLink:
      return sharedLinkMenuAction();
    case WindowCommand::Cut:
      return fileCommands_->cut();
    case WindowCommand::Paste:
      return fileCommands_->paste();
    case WindowCommand::Rename:
      return nameEditing_->renameMenuAction();
    case WindowCommand::Delete:
      return fileCommands_->deleteMenuAction();
    case WindowCommand::Restore:
      return fileCommands_->restoreMenuAction();
    case WindowCommand::Shred:
      return fileCommands_->shredMenuAction();
    case WindowCommand::ShredAll:
      return fileCommands_->shredAllMenuAction();
    case WindowCommand::Reload:
      return reloadMenuAction();
    case WindowCommand::Back:
      return navigation_->prevButtonAction();
    case WindowCommand::Forward:
      return navigation_->nextButtonAction();
    case WindowCommand::Up:
      return navigation_->parentButtonAction();
    case WindowCommand::IconView:
      return iconViewMenuAction();
    case WindowCommand::ListView:
      return listViewMenuAction();
    case WindowCommand::ListViewOptionSize:
      return listViewOptionSizeMenuAction();
    case WindowCommand::ListViewOptionKind:
      return listViewOptionKindMenuAction();
    case WindowCommand::ListViewOptionModDate:
      return listViewOptionModDateMenuAction();
    case WindowCommand::NameOrder:
      return nameOrderMenuAction();
    case WindowCommand::SizeOrder:
      return sizeOrderMenuAction();
    case WindowCommand::KindOrder:
      return kindOrderMenuAction();
    case WindowCommand::ModDateOrder:
      return modDateOrderMenuAction();
    case WindowCommand::Toolbar:
      return toolbarMenuAction();
    case WindowCommand::Addressbar:
      return addressbarMenuAction();
    case WindowCommand::Preview:
    case WindowCommand::PreviewShowHide:
      return showPreview();
  }
}

// In row order, whatever order the rows were selected in.
QList<FileItem::Ptr> CloudFileWinController::selectedFileItems() const {
  QModelIndexList rows = fileSelection_->selectedRows();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QList<FileItem::Ptr> selected;
  for (const QModelIndex& row : rows)
    if (FileItem::Ptr item = fileListModel_->fileItem(row.row())) selected.append(std::move(item));
  return selected;
}

void CloudFileWinController::validateToolbarItems() { validateMenuItems(); }

void CloudFileWinController::validateMenuItems() {
  const FileItem::Ptr& shown = parentFileItem();
  const QList<FileItem::Ptr> selected = selectedFileItems();
  const MenuContext context{
      .locationShown = shown != nullptr,
      .trashLocation = shown && (shown->isTrash() || shown->isTrashSearch()),
      .searchLocation = shown && shown->isSearch(),
      .locationHasParent = shown && shown->parent(),
      .locationHasChildren = shown && !shown->children().isEmpty(),
      .selectedRows = int(selected.size()),
      .selectedFile = selected.size() == 1 && !selected.first()->isDirectory(),
      .cutItems = !fileCommands_->cutFileItems().isEmpty(),
      .selectionBusy = std::any_of(selected.begin(), selected.end(),
                                   [this](const FileItem::Ptr& item) { return fileCommands_->isBusy(item); }),
      .locationBusy = shown && (shown->isTrash() || shown->isTrashSearch()) && fileCommands_->trashBusy(),
      .canGoBack = navigation_->canGoBack(),
      .canGoForward = navigation_->canGoForward(),
      .sharedLinkEnabled = Server::sharedInstance().baseSettings().value("share_link") == "enable",
      .iconView = isIconView_,
      .sizeColumnShown = !display_.sizeColumnHidden,
      .kindColumnShown = !display_.kindColumnHidden,
      .modDateColumnShown = !display_.modDateColumnHidden,
      .toolbarShown = display_.toolbarShown,
      .addressbarShown = showAddressbarFlag_,
      .previewShown = display_.previewShown,
  };
  for (int command = 0; command < kWindowCommandCount; ++command)
    commandStates_[std::size_t(command)] = menuRule(WindowCommand(command), context);
  validateSyncButton();
  notifyView();
}

void CloudFileWinController::validateSyncButton() {
  const SyncManager& sync = SyncManager::sharedInstance();
  const QString image = sync.isRunning() ? QStringLiteral("icon_102_32") : QStringLiteral("icon_6_32");
  const QString label = !sync.isRunning()   ? QStringLiteral("resumeStopMenuItemTitle")
                        : sync.cancelFlag() ? QStringLiteral("stoppingSyncMenuItemTitle")
                                            : QStringLiteral("stopSyncMenuItemTitle");
  display_.syncButtonImage = image;
  display_.syncButtonLabel = localized(label);
}

void CloudFileWinController::showToolbar(bool shown) {
  display_.toolbarShown = shown;
  validateMenuItems();
}

void CloudFileWinController::showAddressbar(bool shown) {
  if (shown == showAddressbarFlag_) return;
  showAddressbarFlag_ = shown;
  display_.addressbarShown = shown;
  validateMenuItems();
}

void CloudFileWinController::showPreview() {
  display_.previewShown = !display_.previewShown;
  validateMenuItems();
  // A hidden pane downloads nothing: once shown it previews the selection it missed.
  if (display_.previewShown) preview_->paneShown();
}

void CloudFileWinController::propertyMenuAction() {
  const QList<FileItem::Ptr> selected = selectedFileItems();
  if (selected.size() == 1) PropertyWindowView::open(PropertyFields::of(*selected.first()));
}

void CloudFileWinController::sharedLinkMenuAction() {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  if (!onlineGuard()) return;
  const QList<FileItem::Ptr> selected = selectedFileItems();
  if (selected.isEmpty()) return;
  const FileItem& item = *selected.first();
  std::optional<Error> error;
  {
    const BusyCursor busy;
    error = Server::sharedInstance().redirect(QStringLiteral("US0220"), QString(), item.path(),
                                              item.isDirectory() ? QStringLiteral("2") : QStringLiteral("1"),
                                              QString::number(item.size()));
  }
  if (error) {
    KC_LOG("M-00070", "Failed:Server::redirect:deviceID:filePath:folderFlag:fileSize:[err=%ld]",
           long(error->code));
    showFailureAlert("userSiteFailMessage");
  }
}

}  // namespace kc
