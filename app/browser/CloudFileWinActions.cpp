// The window's actions: their making (titles, shortcuts, what each runs), the rule table applied
// to them, the bars and the preview pane, the open-with submenu and the commands on the selected
// rows.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStyle>
#include <algorithm>

#include "AppLog.h"
#include "ApplicationActions.h"
#include "Bundle.h"
#include "BusyCursor.h"
#include "CloudFileWinController.h"
#include "FileListModel.h"
#include "FileOperationAlerts.h"
#include "MenuRules.h"
#include "OpenWithApplications.h"
#include "PropertyFields.h"
#include "PropertyWindowView.h"
#include "Server.h"
#include "SvgIcon.h"
#include "SyncManager.h"

namespace kc {

void CloudFileWinController::createActions() {
  QObject* owner = actionOwner_.get();
  const auto action = [owner](const QString& textKey, std::function<void()> run = {},
                              const QIcon& icon = QIcon()) {
    auto* made = new QAction(icon, localized(textKey), owner);
    if (run) QObject::connect(made, &QAction::triggered, owner, std::move(run));
    return made;
  };
  const auto checkable = [&](const QString& textKey, std::function<void()> run) {
    QAction* made = action(textKey, std::move(run));
    made->setCheckable(true);
    return made;
  };
  QStyle* style = QApplication::style();
  CloudFileWindowActions& a = actions_;
  ApplicationActions& application = *applicationActions_;

  a.newWindow = action("newWindowMenuItemTitle", [&application] { application.newWindowMenuAction(); });
  a.newFolder = action("newFolderMenuItemTitle", [this] { fileCommands_->newFolderMenuAction(); });
  a.open = action("openMenuItemTitle", [this] { opener_->openMenuAction(); });
  a.openWith = action("openWithMenuItemTitle");
  openWithMenu_ = std::make_unique<QMenu>();
  a.openWith->setMenu(openWithMenu_.get());
  QObject::connect(openWithMenu_.get(), &QMenu::aboutToShow, owner, [this] { rebuildOpenWithMenu(); });
  a.download = action(
      "downloadToolbarItemLabel", [this] { transfers_->downloadButtonAction(); },
      style->standardIcon(QStyle::SP_ArrowDown));
  a.upload = action("uploadToolbarItemLabel", {}, style->standardIcon(QStyle::SP_ArrowUp));
  a.uploadFiles = action("uploadFilesMenuText", [this] {
    transfers_->uploadButtonAction(CloudFileWinTransfers::UploadPick::Files);
  });
  a.uploadFolder = action("uploadFolderMenuText", [this] {
    transfers_->uploadButtonAction(CloudFileWinTransfers::UploadPick::Folder);
  });
  uploadMenu_ = std::make_unique<QMenu>();
  uploadMenu_->addActions({a.uploadFiles, a.uploadFolder});
  a.upload->setMenu(uploadMenu_.get());
  a.property = action("propertyMenuItemTitle", [this] { propertyMenuAction(); });
  a.sharedLink = action("sharedLinkMenuItemTitle", [this] { sharedLinkMenuAction(); });

  a.cut = action("cutMenuItemTitle", [this] { fileCommands_->cut(); });
  a.paste = action("pasteMenuItemTitle", [this] { fileCommands_->paste(); });
  a.rename = action("renameMenuItemTitle", [this] { nameEditing_->renameMenuAction(); });
  a.deleteItems = action("deleteMenuItemTitle", [this] { fileCommands_->deleteMenuAction(); });
  a.restore = action("restoreMenuItemTitle", [this] { fileCommands_->restoreMenuAction(); });
  a.shred = action("shredMenuItemTitle", [this] { fileCommands_->shredMenuAction(); });
  a.shredAll = action("shredAllMenuItemTitle", [this] { fileCommands_->shredAllMenuAction(); });

  a.iconView = checkable("iconViewMenuItemTitle", [this] { iconViewMenuAction(); });
  a.listView = checkable("listViewMenuItemTitle", [this] { listViewMenuAction(); });
  a.listViewOptionSize = checkable("sizeColumnTitle", [this] { listViewOptionSizeMenuAction(); });
  a.listViewOptionKind = checkable("kindColumnTitle", [this] { listViewOptionKindMenuAction(); });
  a.listViewOptionModDate = checkable("modDateColumnTitle", [this] { listViewOptionModDateMenuAction(); });
  a.nameOrder = action("nameColumnTitle", [this] { nameOrderMenuAction(); });
  a.sizeOrder = action("sizeColumnTitle", [this] { sizeOrderMenuAction(); });
  a.kindOrder = action("kindColumnTitle", [this] { kindOrderMenuAction(); });
  a.modDateOrder = action("modDateColumnTitle", [this] { modDateOrderMenuAction(); });
  a.toolbar = checkable("toolbarMenuItemTitle", [this] { toolbarMenuAction(); });
  a.addressbar = checkable("addressbarMenuItemTitle", [this] { addressbarMenuAction(); });
  a.preview = checkable("previewMenuItemTitle", [this] { showPreview(); });
  a.previewShowHide = action("showPreviewMenuTitle", [this] { showPreview(); });
  a.reload = action(
      "reloadMenuItemTitle", [this] { reloadMenuAction(); }, style->standardIcon(QStyle::SP_BrowserReload));

  a.back = action(
      "prevToolbarItemLabel", [this] { navigation_->prevButtonAction(); },
      style->standardIcon(QStyle::SP_ArrowBack));
  a.forward = action(
      "nextToolbarItemLabel", [this] { navigation_->nextButtonAction(); },
      style->standardIcon(QStyle::SP_ArrowForward));
  a.up = action(
      "upToolbarItemLabel", [this] { navigation_->parentButtonAction(); },
      style->standardIcon(QStyle::SP_FileDialogToParent));

  a.syncStartStop = action("resumeStopMenuItemTitle", [this] { stopResumeSyncButtonAction(); });
  a.syncStatus =
      action("syncStatusToolbarItemLabel", [&application] { application.syncStatusImageAction(); });
  a.backupStatus =
      action("backupStatusToolbarItemMessage", [&application] { application.backupStatusImageAction(); });
  a.message = action(
      "messageToolbarItemLabel", [&application] { application.messageMenuAction(); },
      style->standardIcon(QStyle::SP_MessageBoxInformation));
  a.deviceInfo = action(
      "deviceInfoToolbarItemLabel", [&application] { application.deviceInfoMenuAction(); },
      style->standardIcon(QStyle::SP_ComputerIcon));
  a.setting = action(
      "settingToolbarItemLabel", [&application] { application.preferenceMenuAction(); },
      style->standardIcon(QStyle::SP_FileDialogDetailedView));
  a.terminate = action(
      "terminateToolbarItemLabel", [&application] { application.terminateMenuAction(); },
      style->standardIcon(QStyle::SP_DialogCloseButton));
  a.preference = action(
      "preferenceToolbarItemLabel", [&application] { application.preferenceMenuAction(); },
      style->standardIcon(QStyle::SP_FileDialogInfoView));

  // The keys of the desktop's file managers.
  a.newWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  a.newFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
  a.property->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  a.cut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  a.paste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
  a.rename->setShortcut(QKeySequence(Qt::Key_F2));
  a.deleteItems->setShortcut(QKeySequence(Qt::Key_Delete));
  a.reload->setShortcut(QKeySequence(Qt::Key_F5));
  a.back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
  a.forward->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
  a.up->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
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
  const CloudFileWindowActions& a = actions_;
  const std::pair<WindowCommand, QAction*> commands[] = {
      {WindowCommand::NewWindow, a.newWindow},
      {WindowCommand::NewFolder, a.newFolder},
      {WindowCommand::Open, a.open},
      {WindowCommand::OpenWith, a.openWith},
      {WindowCommand::Download, a.download},
      {WindowCommand::Upload, a.upload},
      {WindowCommand::Property, a.property},
      {WindowCommand::SharedLink, a.sharedLink},
      {WindowCommand::Cut, a.cut},
      {WindowCommand::Paste, a.paste},
      {WindowCommand::Rename, a.rename},
      {WindowCommand::Delete, a.deleteItems},
      {WindowCommand::Restore, a.restore},
      {WindowCommand::Shred, a.shred},
      {WindowCommand::ShredAll, a.shredAll},
      {WindowCommand::Reload, a.reload},
      {WindowCommand::Back, a.back},
      {WindowCommand::Forward, a.forward},
      {WindowCommand::Up, a.up},
      {WindowCommand::IconView, a.iconView},
      {WindowCommand::ListView, a.listView},
      {WindowCommand::ListViewOptionSize, a.listViewOptionSize},
      {WindowCommand::ListViewOptionKind, a.listViewOptionKind},
      {WindowCommand::ListViewOptionModDate, a.listViewOptionModDate},
      {WindowCommand::NameOrder, a.nameOrder},
      {WindowCommand::SizeOrder, a.sizeOrder},
      {WindowCommand::KindOrder, a.kindOrder},
      {WindowCommand::ModDateOrder, a.modDateOrder},
      {WindowCommand::Toolbar, a.toolbar},
      {WindowCommand::Addressbar, a.addressbar},
      {WindowCommand::Preview, a.preview},
      {WindowCommand::PreviewShowHide, a.previewShowHide},
  };
  for (const auto& [command, action] : commands) {
    const CommandState state = menuRule(command, context);
    action->setEnabled(state.enabled);
    action->setVisible(state.visible);
    if (state.checked) action->setChecked(*state.checked);
    if (!state.titleKey.isEmpty()) action->setText(localized(state.titleKey));
  }
  validateSyncButton();
  notifyView();
}

void CloudFileWinController::validateSyncButton() {
  const SyncManager& sync = SyncManager::sharedInstance();
  const QString image = sync.isRunning() ? QStringLiteral("icon_102_32") : QStringLiteral("icon_6_32");
  const QString label = !sync.isRunning()   ? QStringLiteral("resumeStopMenuItemTitle")
                        : sync.cancelFlag() ? QStringLiteral("stoppingSyncMenuItemTitle")
                                            : QStringLiteral("stopSyncMenuItemTitle");
  if (image != display_.syncButtonImage) actions_.syncStartStop->setIcon(bundleSvgIcon(image));
  display_.syncButtonImage = image;
  display_.syncButtonLabel = localized(label);
  actions_.syncStartStop->setText(display_.syncButtonLabel);
}

// Built as the submenu opens, so that it lists the applications installed since the last opening.
void CloudFileWinController::rebuildOpenWithMenu() {
  openWithMenu_->clear();
  const QList<OpenWithApplication> applications = opener_->listOpenWithApplications();
  for (int tag = 0; tag < applications.size(); ++tag) {
    const OpenWithApplication& application = applications[tag];
    // A lone '&' would mark the next letter as the item's key.
    const QString text = openWithTitle(application.name, QString()).replace(u'&', QStringLiteral("&&"));
    const QString& icon = application.iconName;
    QAction* entry =
        openWithMenu_->addAction(QFileInfo(icon).isAbsolute() ? QIcon(icon) : QIcon::fromTheme(icon), text);
    entry->setData(tag);
    QObject::connect(entry, &QAction::triggered, actionOwner_.get(),
                     [this, tag] { opener_->openWithSubMenuAction(tag); });
  }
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
