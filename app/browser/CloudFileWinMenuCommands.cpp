/*
 * Decides which window commands are available and carries them out. validate() gathers the
 * window's present condition into a MenuContext and lets menuRule() derive one stored state per
 * command; run() looks that state up before it acts. The states are as old as the last validate(),
 * so a change of selection, busy items or view options counts for run() only after validate() has
 * run again. Commands are passed on to the window's other parts, except for the property window
 * and the shared link, which are handled here.
 */
#include "CloudFileWinMenuCommands.h"

#include <algorithm>

#include "AppLog.h"
#include "ApplicationActions.h"
#include "BusyCursor.h"
#include "CloudFileWinController.h"
#include "FileOperationAlerts.h"
#include "OnlineGuard.h"
#include "PropertyFields.h"
#include "PropertyWindowView.h"
#include "Server.h"

namespace kc {

CloudFileWinMenuCommands::CloudFileWinMenuCommands(CloudFileWinController& window,
                                                   std::shared_ptr<DelegateState> state)
    : window_(window), state_(std::move(state)) {}

void CloudFileWinMenuCommands::validate() {
  // Null while no location is shown. The location fields below test it first, so they all come out
  // false then.
  const FileItem::Ptr& shown = window_.parentFileItem();
  const QList<FileItem::Ptr> selected = window_.selectedFileItems();
  // An empty selection gives selectedRows 0 and false for both selectedFile and selectionBusy.
  // selectedFile asks for the first item only when exactly one is selected, so first() is not
  // called on an empty list. One busy item among several is enough to make the whole selection
  // busy. The column fields turn the display's hidden flags round.
  const MenuContext context{
      .locationShown = shown != nullptr,
      .trashLocation = shown && (shown->isTrash() || shown->isTrashSearch()),
      .searchLocation = shown && shown->isSearch(),
      .topLocation = shown && shown->isTop(),
      .locationHasParent = shown && shown->parent(),
      .locationHasChildren = shown && !shown->children().isEmpty(),
      .selectedRows = int(selected.size()),
      .selectedFile = selected.size() == 1 && !selected.first()->isDirectory(),
      .cutItems = !window_.fileCommands().cutFileItems().isEmpty(),
      .selectionBusy =
          std::any_of(selected.begin(), selected.end(),
                      [this](const FileItem::Ptr& item) { return window_.fileCommands().isBusy(item); }),
      .locationBusy =
          shown && (shown->isTrash() || shown->isTrashSearch()) && window_.fileCommands().trashBusy(),
      .canGoBack = window_.navigation().canGoBack(),
      .canGoForward = window_.navigation().canGoForward(),
      .sharedLinkEnabled = Server::sharedInstance().baseSettings().value("share_link") == "enable",
      .iconView = window_.viewOptions().isIconView(),
      .sizeColumnShown = !window_.display().sizeColumnHidden,
      .kindColumnShown = !window_.display().kindColumnHidden,
      .modDateColumnShown = !window_.display().modDateColumnHidden,
      .toolbarShown = window_.display().toolbarShown,
      .addressbarShown = window_.viewOptions().showAddressbarFlag(),
      .previewShown = window_.display().previewShown,
  };
  // The command values serve as indexes, so they must run from 0 without gaps up to
  // kWindowCommandCount, and states_ needs a place for each.
  for (int command = 0; command < kWindowCommandCount; ++command)
    states_[std::size_t(command)] = menuRule(WindowCommand(command), context);
}

void CloudFileWinMenuCommands::run(WindowCommand command) {
  const CommandState& shown = state(command);
  // Checked here as well as in the menus, so a command called by another route is also refused
  // while it is disabled or hidden.
  if (!shown.enabled || !shown.visible) return;
  // There is no default case, so that compilers which warn about unhandled enum values point here
  // when a command is added.
  switch (command) {
    case WindowCommand::NewWindow:
      return window_.applicationActions().newWindowMenuAction();
    case WindowCommand::NewFolder:
      return window_.fileCommands().newFolderMenuAction();
    case WindowCommand::Open:
      return window_.opener().openMenuAction();
    case WindowCommand::OpenWith:
      return;
    case WindowCommand::Download:
      return window_.transfers().downloadButtonAction();
    case WindowCommand::Upload:
      return;
    case WindowCommand::Property:
      return propertyMenuAction();
    case WindowCommand::SharedLink:
      return sharedLinkMenuAction();
    case WindowCommand::Cut:
      return window_.fileCommands().cut();
    case WindowCommand::Paste:
      return window_.fileCommands().paste();
    case WindowCommand::Rename:
      return window_.nameEditing().renameMenuAction();
    case WindowCommand::Delete:
      return window_.fileCommands().deleteMenuAction();
    case WindowCommand::Restore:
      return window_.fileCommands().restoreMenuAction();
    case WindowCommand::Shred:
      return window_.fileCommands().shredMenuAction();
    case WindowCommand::ShredAll:
      return window_.fileCommands().shredAllMenuAction();
    case WindowCommand::Reload:
      return window_.reloadMenuAction();
    case WindowCommand::Back:
      return window_.navigation().prevButtonAction();
    case WindowCommand::Forward:
      return window_.navigation().nextButtonAction();
    case WindowCommand::Up:
      return window_.navigation().parentButtonAction();
    case WindowCommand::IconView:
      return window_.viewOptions().iconViewMenuAction();
    case WindowCommand::ListView:
      return window_.viewOptions().listViewMenuAction();
    case WindowCommand::ListViewOptionSize:
      return window_.viewOptions().listViewOptionSizeMenuAction();
    case WindowCommand::ListViewOptionKind:
      return window_.viewOptions().listViewOptionKindMenuAction();
    case WindowCommand::ListViewOptionModDate:
      return window_.viewOptions().listViewOptionModDateMenuAction();
    case WindowCommand::NameOrder:
      return window_.viewOptions().nameOrderMenuAction();
    case WindowCommand::SizeOrder:
      return window_.viewOptions().sizeOrderMenuAction();
    case WindowCommand::KindOrder:
      return window_.viewOptions().kindOrderMenuAction();
    case WindowCommand::ModDateOrder:
      return window_.viewOptions().modDateOrderMenuAction();
    case WindowCommand::Toolbar:
      return window_.viewOptions().toolbarMenuAction();
    case WindowCommand::Addressbar:
      return window_.viewOptions().addressbarMenuAction();
    case WindowCommand::Preview:
    // Both commands share one action.
    case WindowCommand::PreviewShowHide:
      return window_.viewOptions().showPreview();
  }
}

void CloudFileWinMenuCommands::propertyMenuAction() {
  const QList<FileItem::Ptr> selected = window_.selectedFileItems();
  // Does nothing unless exactly one item is selected, since the window shows the fields of a
  // single item.
  if (selected.size() == 1) PropertyWindowView::open(PropertyFields::of(*selected.first()));
}

void CloudFileWinMenuCommands::sharedLinkMenuAction() {
  // The selection is read inside the body, which may run only after the connection has been
  // checked again.
  whenOnline(*state_, window_.weak_from_this(), [this] {
    const std::shared_ptr<CloudFileWinController> keepAlive = window_.weak_from_this().lock();
    const QList<FileItem::Ptr> selected = window_.selectedFileItems();
    if (selected.isEmpty()) return;
    // With several items selected, only the first is used. The reference stays valid because the
    // local list holds the item until the body ends.
    const FileItem& item = *selected.first();
    std::optional<Error> error;
    {
      // The inner block ends the busy cursor before the alert below can appear.
      const BusyCursor busy;
      // Called directly, with its error as the return value, and not through the pool as the file
      // commands are. The item goes out as strings: a file of 2048 bytes is sent as "1" and
      // "2048", while a folder has "2" in place of the "1".
      error = Server::sharedInstance().redirect(
          QStringLiteral("US0220"), QString(), item.path(),
          item.isDirectory() ? QStringLiteral("2") : QStringLiteral("1"), QString::number(item.size()));
    }
    if (error) {
      KC_LOG("M-00070", "Failed:Server::redirect:deviceID:filePath:folderFlag:fileSize:[err=%ld]",
             long(error->code));
      showFailureAlert("userSiteFailMessage");
    }
  });
}

}  // namespace kc
