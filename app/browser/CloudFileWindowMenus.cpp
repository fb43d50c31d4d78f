/*
 * Builds the actions of a cloud file window, most of them from one table, places them in the menus
 * and keeps their look in step with the controller. The actions are made first, since the menus
 * are filled from the pointers to them, and a first refresh ends the construction. A trigger runs
 * from an action to the controller, its parts or the application's commands; the way back is
 * refresh(), which copies command states and display images onto the same actions. Menus share one
 * action object per command, so a single update shows wherever that action appears. Only the
 * open-with entries are thrown away and rebuilt, each time their submenu opens.
 */
#include "CloudFileWindowMenus.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QWidget>
#include <functional>
#include <optional>

#include "ApplicationActions.h"
#include "Bundle.h"
#include "CloudFileWinController.h"
#include "SvgIcon.h"

namespace kc {
namespace {

// An action of one of the controller's commands.
struct CommandAction {
  WindowCommand command;
  // A pointer to member, so that one static table serves every window: `actions_.*made.action`
  // picks the field in the window's own set.
  QAction* CloudFileWindowActions::*action;
  // The text at construction; refresh() replaces it when the command's state names another title,
  // as it does for PreviewShowHide.
  const char* titleKey;
  // Has to be true for a command whose state carries a check mark, since an action that is not
  // checkable never shows one.
  bool checkable = false;
  std::optional<QStyle::StandardPixmap> icon = std::nullopt;
  // The keys of the desktop's file managers.
  QKeySequence shortcut = QKeySequence();
};

// Both makeActions() and refresh() walk this table, so a new command needs a field in
// CloudFileWindowActions and a row here; without the row the field stays null when the menus are
// filled. The order of the rows does not matter, as the menus pick actions by field. An empty pair
// of braces stands for no icon where a row goes on to a shortcut.
const CommandAction kCommandActions[] = {
    {WindowCommand::NewWindow,
     &CloudFileWindowActions::newWindow,
     "newWindowMenuItemTitle",
     false,
     {},
     QKeySequence(Qt::CTRL | Qt::Key_N)},
    {WindowCommand::NewFolder,
     &CloudFileWindowActions::newFolder,
     "newFolderMenuItemTitle",
     false,
     {},
     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
    {WindowCommand::Open, &CloudFileWindowActions::open, "openMenuItemTitle"},
    {WindowCommand::OpenWith, &CloudFileWindowActions::openWith, "openWithMenuItemTitle"},
    {WindowCommand::Download, &CloudFileWindowActions::download, "downloadToolbarItemLabel", false,
     QStyle::SP_ArrowDown},
    {WindowCommand::Upload, &CloudFileWindowActions::upload, "uploadToolbarItemLabel", false,
     QStyle::SP_ArrowUp},
    {WindowCommand::Property,
     &CloudFileWindowActions::property,
     "propertyMenuItemTitle",
     false,
     {},
     QKeySequence(Qt::CTRL | Qt::Key_I)},
    {WindowCommand::SharedLink, &CloudFileWindowActions::sharedLink, "sharedLinkMenuItemTitle"},
    {WindowCommand::Cut,
     &CloudFileWindowActions::cut,
     "cutMenuItemTitle",
     false,
     {},
     QKeySequence(Qt::CTRL | Qt::Key_X)},
    {WindowCommand::Paste,
     &CloudFileWindowActions::paste,
     "pasteMenuItemTitle",
     false,
     {},
     QKeySequence(Qt::CTRL | Qt::Key_V)},
    {WindowCommand::Rename,
     &CloudFileWindowActions::rename,
     "renameMenuItemTitle",
     false,
     {},
     QKeySequence(Qt::Key_F2)},
    {WindowCommand::Delete,
     &CloudFileWindowActions::deleteItems,
     "deleteMenuItemTitle",
     false,
     {},
     QKeySequence(Qt::Key_Delete)},
    {WindowCommand::Restore, &CloudFileWindowActions::restore, "restoreMenuItemTitle"},
    {WindowCommand::Shred, &CloudFileWindowActions::shred, "shredMenuItemTitle"},
    {WindowCommand::ShredAll, &CloudFileWindowActions::shredAll, "shredAllMenuItemTitle"},
    {WindowCommand::IconView, &CloudFileWindowActions::iconView, "iconViewMenuItemTitle", true},
    {WindowCommand::ListView, &CloudFileWindowActions::listView, "listViewMenuItemTitle", true},
    {WindowCommand::ListViewOptionSize, &CloudFileWindowActions::listViewOptionSize, "sizeColumnTitle", true},
    {WindowCommand::ListViewOptionKind, &CloudFileWindowActions::listViewOptionKind, "kindColumnTitle", true},
    {WindowCommand::ListViewOptionModDate, &CloudFileWindowActions::listViewOptionModDate,
     "modDateColumnTitle", true},
    {WindowCommand::NameOrder, &CloudFileWindowActions::nameOrder, "nameColumnTitle"},
    {WindowCommand::SizeOrder, &CloudFileWindowActions::sizeOrder, "sizeColumnTitle"},
    {WindowCommand::KindOrder, &CloudFileWindowActions::kindOrder, "kindColumnTitle"},
    {WindowCommand::ModDateOrder, &CloudFileWindowActions::modDateOrder, "modDateColumnTitle"},
    {WindowCommand::Toolbar, &CloudFileWindowActions::toolbar, "toolbarMenuItemTitle", true},
    {WindowCommand::Addressbar, &CloudFileWindowActions::addressbar, "addressbarMenuItemTitle", true},
    {WindowCommand::Preview, &CloudFileWindowActions::preview, "previewMenuItemTitle", true},
    {WindowCommand::PreviewShowHide, &CloudFileWindowActions::previewShowHide, "showPreviewMenuTitle"},
    {WindowCommand::Reload, &CloudFileWindowActions::reload, "reloadMenuItemTitle", false,
     QStyle::SP_BrowserReload, QKeySequence(Qt::Key_F5)},
    {WindowCommand::Back, &CloudFileWindowActions::back, "prevToolbarItemLabel", false, QStyle::SP_ArrowBack,
     QKeySequence(Qt::ALT | Qt::Key_Left)},
    {WindowCommand::Forward, &CloudFileWindowActions::forward, "nextToolbarItemLabel", false,
     QStyle::SP_ArrowForward, QKeySequence(Qt::ALT | Qt::Key_Right)},
    {WindowCommand::Up, &CloudFileWindowActions::up, "upToolbarItemLabel", false,
     QStyle::SP_FileDialogToParent, QKeySequence(Qt::ALT | Qt::Key_Up)},
};

// A lone '&' would mark the next letter as the item's key.
QString menuText(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

}  // namespace

CloudFileWindowMenus::CloudFileWindowMenus(CloudFileWinController& controller, QWidget& window)
    : controller_(controller), window_(window) {
  makeActions();
  makeMenuBar();
  makeContextMenus();
  // Needs every action of the table to exist, as it dereferences each one. Without it the actions
  // would show Qt's defaults, enabled and unchecked, until the next refresh.
  refresh();
}

void CloudFileWindowMenus::makeActions() {
  QWidget* owner = &window_;
  QStyle* style = QApplication::style();
  // The window is both the parent of the action and the context of the connection, so the action
  // and its handler end with the window.
  const auto action = [owner](const QString& textKey, std::function<void()> run = {},
                              const QIcon& icon = QIcon()) {
    auto* made = new QAction(icon, localized(textKey), owner);
    if (run) QObject::connect(made, &QAction::triggered, owner, std::move(run));
    return made;
  };
  for (const CommandAction& made : kCommandActions) {
    // The handler keeps its own copy of the command and looks up nothing in the table when it
    // runs.
    QAction* commandAction = action(
        made.titleKey, [this, command = made.command] { controller_.runCommand(command); },
        made.icon ? style->standardIcon(*made.icon) : QIcon());
    commandAction->setCheckable(made.checkable);
    commandAction->setShortcut(made.shortcut);
    actions_.*made.action = commandAction;
  }
  CloudFileWindowActions& a = actions_;
  openWithMenu_ = new QMenu(owner);
  // A menu set on an action turns it into a submenu wherever it is placed, so the File menu and
  // the file context menu open the same list.
  a.openWith->setMenu(openWithMenu_);
  QObject::connect(openWithMenu_, &QMenu::aboutToShow, owner, [this] { fillOpenWithMenu(); });
  using UploadPick = CloudFileWinTransfers::UploadPick;
  a.uploadFiles = action("uploadFilesMenuText",
                         [this] { controller_.transfers().uploadButtonAction(UploadPick::Files); });
  a.uploadFolder = action("uploadFolderMenuText",
                          [this] { controller_.transfers().uploadButtonAction(UploadPick::Folder); });
  // A plain menu without validation: the two pickers are not in the command table, so refresh()
  // never changes their state.
  uploadMenu_ = new QMenu(owner);
  uploadMenu_->addActions({a.uploadFiles, a.uploadFolder});
  a.upload->setMenu(uploadMenu_);
  a.closeWindow = action("closeWindowMenuItemTitle", [owner] { owner->close(); });
  a.closeWindow->setShortcut(QKeySequence::Close);

  // This title lasts only until the display has a sync button label, which refresh() puts in its
  // place.
  a.syncStartStop =
      action("resumeStopMenuItemTitle", [this] { controller_.statusBar().stopResumeSyncButtonAction(); });
  // The handlers below capture this reference, which refers to the application's object and not to
  // a local, so they stay valid after this method returns as long as that object lives.
  ApplicationActions& application = controller_.applicationActions();
  // Made without an icon, as are the sync button and the backup status; refresh() draws all three
  // from the display.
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
  // Runs the same command as the setting action above; the two differ in label and icon.
  a.preference = action(
      "preferenceToolbarItemLabel", [&application] { application.preferenceMenuAction(); },
      style->standardIcon(QStyle::SP_FileDialogInfoView));
}

// Validation is tied to aboutToShow, so it runs just before each opening. A submenu made here has
// its own connection and validates again when it opens.
QMenu* CloudFileWindowMenus::validatedMenu(const QString& titleKey, QWidget* parent) {
  auto* menu = new QMenu(localized(titleKey), parent);
  QObject::connect(menu, &QMenu::aboutToShow, &window_, [this] { controller_.validateMenuItems(); });
  return menu;
}

void CloudFileWindowMenus::makeMenuBar() {
  const CloudFileWindowActions& a = actions_;
  menuBar_ = new QMenuBar(&window_);
  QMenu* file = validatedMenu("fileMenuTitle", menuBar_);
  file->addActions({a.newWindow, a.newFolder});
  file->addSeparator();
  file->addActions({a.open, a.openWith});
  file->addSeparator();
  file->addActions({a.download, a.upload});
  file->addSeparator();
  file->addActions({a.property, a.sharedLink});
  file->addSeparator();
  file->addAction(a.closeWindow);

  QMenu* edit = validatedMenu("editMenuTitle", menuBar_);
  edit->addActions({a.cut, a.paste});
  edit->addSeparator();
  edit->addActions({a.rename, a.deleteItems});
  edit->addSeparator();
  edit->addActions({a.restore, a.shred, a.shredAll});

  QMenu* view = validatedMenu("viewMenuTitle", menuBar_);
  view->addActions({a.iconView, a.listView});
  QMenu* columns = validatedMenu("columnsMenuTitle", view);
  // The same actions carry the check marks, so a column hidden by its command shows unchecked here
  // after the next refresh.
  columns->addActions({a.listViewOptionSize, a.listViewOptionKind, a.listViewOptionModDate});
  view->addMenu(columns);
  QMenu* sort = validatedMenu("sortMenuTitle", view);
  sort->addActions({a.nameOrder, a.sizeOrder, a.kindOrder, a.modDateOrder});
  view->addMenu(sort);
  view->addSeparator();
  view->addActions({a.toolbar, a.addressbar, a.preview});
  view->addSeparator();
  view->addAction(a.reload);

  QMenu* go = validatedMenu("goMenuTitle", menuBar_);
  go->addActions({a.back, a.forward, a.up});

  // The parent given to a menu settles only its ownership; this is what puts the menus on the bar,
  // from left to right in this order.
  for (QMenu* menu : {file, edit, view, go}) menuBar_->addMenu(menu);
}

void CloudFileWindowMenus::makeContextMenus() {
  const CloudFileWindowActions& a = actions_;
  fileContextMenu_ = validatedMenu(QString(), &window_);
  fileContextMenu_->addActions({a.open, a.openWith});
  fileContextMenu_->addSeparator();
  fileContextMenu_->addActions({a.download, a.sharedLink});
  fileContextMenu_->addSeparator();
  fileContextMenu_->addActions({a.cut, a.paste, a.rename, a.deleteItems});
  fileContextMenu_->addSeparator();
  // Uses the show/hide variant, whose title changes with the pane, where the View menu has the
  // checkable one.
  fileContextMenu_->addActions({a.newFolder, a.property, a.previewShowHide});

  trashedFileContextMenu_ = validatedMenu(QString(), &window_);
  trashedFileContextMenu_->addActions({a.restore, a.shred});
  trashedFileContextMenu_->addSeparator();
  trashedFileContextMenu_->addActions({a.shredAll, a.property});
}

void CloudFileWindowMenus::fillOpenWithMenu() {
  // Deletes the entries of the last opening together with their connections, as the menu owns
  // them; without it each opening would append the list again.
  openWithMenu_->clear();
  const QList<OpenWithApplication> applications = controller_.opener().listOpenWithApplications();
  // The tag is the position in the list just fetched, and the opener is later given nothing but
  // this number. Entries and list must therefore be made together and in the same order.
  for (int tag = 0; tag < applications.size(); ++tag) {
    const OpenWithApplication& application = applications.at(tag);
    const QString& icon = application.iconName;
    // An application names its icon either by an absolute path, loaded as a file, or by a plain
    // name, looked up in the icon theme. The title passes through menuText(), so "Bits & Bytes"
    // becomes "Bits && Bytes" and is drawn with one '&'.
    QAction* entry =
        openWithMenu_->addAction(QFileInfo(icon).isAbsolute() ? QIcon(icon) : QIcon::fromTheme(icon),
                                 menuText(openWithTitle(application.name, QString())));
    entry->setData(tag);
    // The tag is captured by value, because the loop variable is gone by the time an entry is
    // triggered.
    QObject::connect(entry, &QAction::triggered, &window_,
                     [this, tag] { controller_.opener().openWithSubMenuAction(tag); });
  }
}

// May run as often as the controller reports a change: setting a state does not emit triggered, so
// no command is run from here.
void CloudFileWindowMenus::refresh() {
  for (const CommandAction& made : kCommandActions) {
    QAction* action = actions_.*made.action;
    const CommandState& state = controller_.commandState(made.command);
    action->setEnabled(state.enabled);
    action->setVisible(state.visible);
    // Not every command has a check mark; one without a value is left as it is. For the others
    // this overrides the toggle Qt makes on a click, so the mark follows the controller.
    if (state.checked) action->setChecked(*state.checked);
    // An empty key means the command keeps the text it has.
    if (!state.titleKey.isEmpty()) action->setText(localized(state.titleKey));
  }
  const CloudFileWindowDisplay& display = controller_.display();
  // Compares the image's name with the one last put on the action and stops if they match, so the
  // SVG is not loaded again at every refresh. The name is stored through the reference into the
  // member passed in, which is why each action needs its own.
  const auto showImage = [](QAction* action, QString& shown, const QString& image) {
    if (image == shown) return;
    shown = image;
    action->setIcon(bundleSvgIcon(image));
  };
  showImage(actions_.syncStartStop, syncButtonImage_, display.syncButtonImage);
  // An empty label keeps the text already shown, so the button does not go blank before the
  // display has one.
  if (!display.syncButtonLabel.isEmpty()) actions_.syncStartStop->setText(display.syncButtonLabel);
  // The toolbar's status images show the indicators' drawings.
  showImage(actions_.syncStatus, syncStatusImage_, display.syncSpinnerImage);
  showImage(actions_.backupStatus, backupStatusImage_, display.backupSpinnerImage);
  // Follows the same rule: the title from makeActions() stands until a first backup label arrives.
  if (!display.backupStatusLabel.isEmpty()) actions_.backupStatus->setText(display.backupStatusLabel);
}

}  // namespace kc
