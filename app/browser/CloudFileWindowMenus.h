// The actions of a cloud file window's view and the menus that hold them: the menu bar (File,
// Edit, View, Go), the two context menus of the file views (one for folders and searches, one for
// the trash), the Upload button's menu of the two pickers and the open-with submenu. The toolbar
// (CloudFileWindowView) shows the same actions.
//
// It decides nothing: each command's action runs CloudFileWinController::runCommand() and shows
// the command's state as the controller last validated it (refresh()); each menu asks the
// controller to validate before it shows. The open-with submenu lists the window opener's
// applications (CloudFileWinOpener) as it opens, each entry tagged with its index. The toolbar's application items run
// the application's commands, and the sync button and the two status images show the controller's
// display.
//
// Thread safety: main thread only.
#pragma once

#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace kc {

class CloudFileWinController;

struct CloudFileWindowActions {
  // File.
  QAction* newWindow = nullptr;
  QAction* newFolder = nullptr;
  QAction* open = nullptr;
  // Its menu lists the applications for the selected file.
  QAction* openWith = nullptr;
  QAction* download = nullptr;
  // Its menu offers the two pickers: a file dialog chooses files or one folder, never both.
  QAction* upload = nullptr;
  QAction* uploadFiles = nullptr;
  QAction* uploadFolder = nullptr;
  QAction* property = nullptr;
  QAction* sharedLink = nullptr;
  QAction* closeWindow = nullptr;
  // Edit.
  QAction* cut = nullptr;
  QAction* paste = nullptr;
  QAction* rename = nullptr;
  QAction* deleteItems = nullptr;
  QAction* restore = nullptr;
  QAction* shred = nullptr;
  QAction* shredAll = nullptr;
  // View.
  QAction* iconView = nullptr;
  QAction* listView = nullptr;
  QAction* listViewOptionSize = nullptr;
  QAction* listViewOptionKind = nullptr;
  QAction* listViewOptionModDate = nullptr;
  QAction* nameOrder = nullptr;
  QAction* sizeOrder = nullptr;
  QAction* kindOrder = nullptr;
  QAction* modDateOrder = nullptr;
  QAction* toolbar = nullptr;
  QAction* addressbar = nullptr;
  QAction* preview = nullptr;
  QAction* previewShowHide = nullptr;
  QAction* reload = nullptr;
  // Go.
  QAction* back = nullptr;
  QAction* forward = nullptr;
  QAction* up = nullptr;
  // The toolbar's own items: the sync button, the two status images and the application's
  // commands (ApplicationActions).
  QAction* syncStartStop = nullptr;
  QAction* syncStatus = nullptr;
  QAction* backupStatus = nullptr;
  QAction* message = nullptr;
  QAction* deviceInfo = nullptr;
  QAction* setting = nullptr;
  QAction* terminate = nullptr;
  QAction* preference = nullptr;
};

class CloudFileWindowMenus {
 public:
  // The actions and menus are children of `window`, whose close() the File menu's Close item
  // calls; the controller outlives them.
  CloudFileWindowMenus(CloudFileWinController& controller, QWidget& window);
  CloudFileWindowMenus(const CloudFileWindowMenus&) = delete;
  CloudFileWindowMenus& operator=(const CloudFileWindowMenus&) = delete;

  const CloudFileWindowActions& actions() const { return actions_; }
  QMenuBar* menuBar() const { return menuBar_; }
  QMenu* fileContextMenu() const { return fileContextMenu_; }
  QMenu* trashedFileContextMenu() const { return trashedFileContextMenu_; }

  // Shows the controller's commands' states and its display's toolbar images and labels.
  void refresh();

 private:
  void makeActions();
  void makeMenuBar();
  void makeContextMenus();
  // A menu whose actions the controller validates before it shows.
  QMenu* validatedMenu(const QString& titleKey, QWidget* parent);
  void fillOpenWithMenu();

  CloudFileWinController& controller_;
  QWidget& window_;
  CloudFileWindowActions actions_;
  QMenuBar* menuBar_ = nullptr;
  QMenu* fileContextMenu_ = nullptr;
  QMenu* trashedFileContextMenu_ = nullptr;
  QMenu* openWithMenu_ = nullptr;
  QMenu* uploadMenu_ = nullptr;
  // The drawings last put on the three toolbar images.
  QString syncButtonImage_;
  QString syncStatusImage_;
  QString backupStatusImage_;
};

}  // namespace kc
