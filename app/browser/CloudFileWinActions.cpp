// The window's commands: what each runs, the rule table applied to them and the commands on the
// selected rows.
#include <QItemSelectionModel>
#include <algorithm>

#include "AppLog.h"
#include "ApplicationActions.h"
#include "BusyCursor.h"
#include "CloudFileWinController.h"
#include "FileListModel.h"
#include "FileOperationAlerts.h"
#include "MenuRules.h"
#include "PropertyFields.h"
#include "PropertyWindowView.h"
#include "Server.h"

namespace kc {

// Obeys the states left by the last validateMenuItems() and works nothing out afresh, so a command
// that is disabled or hidden is dropped without a word, from whatever control it comes. A change
// that affects a rule must therefore be followed by a validation before it counts here.
void CloudFileWinController::runCommand(WindowCommand command) {
  const CommandState& state = commandState(command);
  if (!state.enabled || !state.visible) return;
  // There is no default label, so a compiler that checks switches over enums can point out a
  // command added without a case.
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
      return viewOptions_->iconViewMenuAction();
    case WindowCommand::ListView:
      return viewOptions_->listViewMenuAction();
    case WindowCommand::ListViewOptionSize:
      return viewOptions_->listViewOptionSizeMenuAction();
    case WindowCommand::ListViewOptionKind:
      return viewOptions_->listViewOptionKindMenuAction();
    case WindowCommand::ListViewOptionModDate:
      return viewOptions_->listViewOptionModDateMenuAction();
    case WindowCommand::NameOrder:
      return viewOptions_->nameOrderMenuAction();
    case WindowCommand::SizeOrder:
      return viewOptions_->sizeOrderMenuAction();
    case WindowCommand::KindOrder:
      return viewOptions_->kindOrderMenuAction();
    case WindowCommand::ModDateOrder:
      return viewOptions_->modDateOrderMenuAction();
    case WindowCommand::Toolbar:
      return viewOptions_->toolbarMenuAction();
    case WindowCommand::Addressbar:
      return viewOptions_->addressbarMenuAction();
    // Both preview commands run the same handler.
    case WindowCommand::Preview:
    case WindowCommand::PreviewShowHide:
      return viewOptions_->showPreview();
  }
}

// In row order, whatever order the rows were selected in.
QList<FileItem::Ptr> CloudFileWinController::selectedFileItems() const {
  // selectedRows() names a row only when all its columns are selected, and promises no order: rows
  // picked as 4, 1, 3 have to be sorted to 1, 3, 4.
  QModelIndexList rows = fileSelection_->selectedRows();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QList<FileItem::Ptr> selected;
  // A row for which the model has no item is left out, so the result can be shorter than the
  // selection but never holds a null.
  for (const QModelIndex& row : rows)
    if (FileItem::Ptr item = fileListModel_->fileItem(row.row())) selected.append(std::move(item));
  return selected;
}

void CloudFileWinController::validateToolbarItems() { validateMenuItems(); }

// Gathers everything the rules look at into one snapshot, so that all commands are judged on the
// same moment, then stores a state for each. Nothing here changes the location or the selection.
void CloudFileWinController::validateMenuItems() {
  const FileItem::Ptr& shown = parentFileItem();
  const QList<FileItem::Ptr> selected = selectedFileItems();
  // With no location shown, the fields that depend on it are false instead of reading a null item.
  // selectedFile needs exactly one row holding a file: one folder gives selectedRows 1 and
  // selectedFile false, and two files give 2 and false. One busy item is enough to set
  // selectionBusy, while locationBusy can be true only in the trash or a search of it. The
  // initializers must keep the order in which MenuContext declares its fields.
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
      .iconView = viewOptions_->isIconView(),
      .sizeColumnShown = !display_.sizeColumnHidden,
      .kindColumnShown = !display_.kindColumnHidden,
      .modDateColumnShown = !display_.modDateColumnHidden,
      .toolbarShown = display_.toolbarShown,
      .addressbarShown = viewOptions_->showAddressbarFlag(),
      .previewShown = display_.previewShown,
  };
  // The casts rely on the commands being numbered from 0 to kWindowCommandCount - 1 without gaps,
  // since the number is also the index of the stored state.
  for (int command = 0; command < kWindowCommandCount; ++command)
    commandStates_[std::size_t(command)] = menuRule(WindowCommand(command), context);
  statusBar_->validateSyncButton();
  // Comes last, so that the view is told once the command states and the sync button are both up
  // to date.
  notifyView();
}

// Reads the selection again and does nothing unless exactly one item is selected. The local list
// holds a reference to the item while its fields are collected.
void CloudFileWinController::propertyMenuAction() {
  const QList<FileItem::Ptr> selected = selectedFileItems();
  if (selected.size() == 1) PropertyWindowView::open(PropertyFields::of(*selected.first()));
}

void CloudFileWinController::sharedLinkMenuAction() {
  // The failure alert runs an event loop in which this window may be closed; the local reference
  // keeps the controller alive until the method returns. lock() gives null for a controller that
  // no shared_ptr owns, where shared_from_this() would throw.
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  if (!onlineGuard()) return;
  const QList<FileItem::Ptr> selected = selectedFileItems();
  if (selected.isEmpty()) return;
  // Of several selected items the topmost row is used. The reference stays valid because the list
  // above owns the item.
  const FileItem& item = *selected.first();
  // Declared outside the block so that the result outlives the busy cursor, which must be gone
  // before the alert is shown.
  std::optional<Error> error;
  {
    const BusyCursor busy;
    // The service takes the kind and the size as text: a file of 1536 bytes sends "1" and "1536",
    // while a folder sends "2" with its own size.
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
