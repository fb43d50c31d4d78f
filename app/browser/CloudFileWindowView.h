// The widgets of a cloud file window: the menu bar and the two context menus of the file views
// (CloudFileWindowMenus), the toolbar with the same actions (its items in the order of
// toolbarDefaultItemIdentifiers), the address bar and the search field, the category sidebar and
// the file area side by side in a splitter (the file area a stack of the icon view's page and the
// list view, beside the preview pane), and the bottom bar with the online text and the button that
// tests the connection again, the sync and backup indicators, and the storage usage bar and text.
//
// The view only shows CloudFileWinController: it attaches to the controller's models and
// selection models, shows display() again each time the controller says it changed, and hands
// every user action to the controller. It keeps the controller alive while it exists; closing
// the window tells the controller, which leaves WinManager's list, and deletes the view.
//
// The first time it shows, the window is placed at WinManager's cascade point (where the window
// system put it while there is none) and stores that point moved by one title-bar height for the
// next window.
//
// Thread safety: main thread only.
#pragma once

#include <QMainWindow>
#include <QModelIndex>
#include <memory>

#include "CloudFileWinController.h"
#include "CloudFileWindowMenus.h"
#include "PreviewPaneView.h"
#include "WindowPresence.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeView;
class QWidget;

namespace kc {

class ImageBrowserView;
class ListTableView;

class CloudFileWindowView : public QMainWindow {
 public:
  explicit CloudFileWindowView(std::shared_ptr<CloudFileWinController> controller);
  ~CloudFileWindowView() override;

  CloudFileWinController& controller() { return *controller_; }

  // The controls, for tests.
  QTreeView* categoryOutlineView() const { return categoryOutlineView_; }
  ListTableView* fileTableView() const { return fileTableView_; }
  ImageBrowserView* imageBrowserView() const { return imageBrowserView_; }
  QStackedWidget* fileTabView() const { return fileTabView_; }
  QLineEdit* addressTextField() const { return addressTextField_; }
  QLineEdit* searchField() const { return searchField_; }
  QLabel* onlineStatusTextField() const { return onlineStatusTextField_; }
  QToolButton* onlineStatusButton() const { return onlineStatusButton_; }
  QLabel* usedAmountTextField() const { return usedAmountTextField_; }
  QProgressBar* usedAmountIndicator() const { return usedAmountIndicator_; }
  QToolBar* toolbar() const { return toolbar_; }
  const CloudFileWindowMenus& menus() const { return *menus_; }
  QMenuBar* windowMenuBar() const { return menus_->menuBar(); }
  QMenu* fileContextMenu() const { return menus_->fileContextMenu(); }
  QMenu* trashedFileContextMenu() const { return menus_->trashedFileContextMenu(); }
  PreviewPaneView* previewSubView() const { return previewSubView_; }

  // The window a drag came from: the one whose list or icon view (or a widget inside it) is the
  // drag's source object; null for any other source (a drag from outside the application).
  static std::shared_ptr<CloudFileWinController> dragSourceWindow(const QObject* source);

  // Shows the controller's current state (also called after each change it reports).
  void refresh();
  // None: the main window's own right-click menu would show or hide the toolbar without the
  // controller, which keeps whether it is shown.
  QMenu* createPopupMenu() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* makeAddressBar();
  QWidget* makeBottomBar();
  void makeToolbar();
  // The file views' right click: the trash's menu in the trash, the file menu elsewhere.
  void chooseContextMenus();
  void connectFileTableView();
  // The three views take drops with the controller's rules (ItemViewDropTarget).
  void connectDrops();
  // The file views' row at the index shows a folder.
  bool isFolderAt(const QModelIndex& index) const;
  void cascade();

  const std::shared_ptr<CloudFileWinController> controller_;
  WindowPresence presence_;
  bool cascaded_ = false;
  // The location's path last put into the address bar.
  QString shownAddress_;
  // The controller's last name-editing request acted on (or made before the view).
  quint64 nameEditRequestCount_ = 0;
  std::unique_ptr<CloudFileWindowMenus> menus_;
  QToolBar* toolbar_ = nullptr;
  QComboBox* viewTypePopupButton_ = nullptr;
  QWidget* addressbarBox_ = nullptr;
  QLineEdit* addressTextField_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QSplitter* cloudFileSplitView_ = nullptr;
  QTreeView* categoryOutlineView_ = nullptr;
  QSplitter* fileSplitView_ = nullptr;
  QStackedWidget* fileTabView_ = nullptr;
  PreviewPaneView* previewSubView_ = nullptr;
  ListTableView* fileTableView_ = nullptr;
  ImageBrowserView* imageBrowserView_ = nullptr;
  QLabel* onlineStatusTextField_ = nullptr;
  QToolButton* onlineStatusButton_ = nullptr;
  QLabel* syncSpinningImageView_ = nullptr;
  QLabel* backupSpinningImageView_ = nullptr;
  QProgressBar* usedAmountIndicator_ = nullptr;
  QLabel* usedAmountTextField_ = nullptr;
};

}  // namespace kc
