// The application's item in the desktop's status area, as a state that its view shows: the icon
// drawn normally and the one drawn while the status menu is open (by image name), the tooltip,
// whether the menu is open, the click action and the menu.
//
// A click (any button) runs the click action, which opens the menu at the pointer when it calls
// the opening it is handed (at once or later, as its answer comes; never, and nothing opens). While the menu
// is open isMenuVisible() is true, so the view shows iconImageRev(); the tray host draws the background, so
// the highlight lives here as state and is not drawn. Whoever changes an image or the tooltip calls
// setNeedsDisplay(), which tells the view.
//
// Thread safety: main thread only.
#pragma once

#include <QMenu>
#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace kc {

class MenuBarItem {
 public:
  // Calls `openMenu` when the menu is to open (after it has set the menu's lines).
  using ClickAction = std::function<void(const std::function<void()>& openMenu)>;

  MenuBarItem() = default;
  ~MenuBarItem();
  MenuBarItem(const MenuBarItem&) = delete;
  MenuBarItem& operator=(const MenuBarItem&) = delete;

  QString iconImage() const { return iconImage_; }
  void setIconImage(const QString& imageName) { iconImage_ = imageName; }
  QString iconImageRev() const { return iconImageRev_; }
  void setIconImageRev(const QString& imageName) { iconImageRev_ = imageName; }
  QString toolTip() const { return toolTip_; }
  void setToolTip(const QString& toolTip) { toolTip_ = toolTip; }
  // The image the view shows now.
  QString shownImage() const { return isMenuVisible_ ? iconImageRev_ : iconImage_; }

  void setAction(ClickAction action) { action_ = std::move(action); }
  void setMenu(QMenu* menu) { menu_ = menu; }
  QMenu* menu() const { return menu_; }
  bool isMenuVisible() const { return isMenuVisible_; }

  // A click at the given screen point: the click action, and the menu when it asks for it. Without
  // an action or a menu nothing opens; an opening asked for after the item is gone does nothing.
  void click(const QPoint& at);

  // Tells the view to show the current state again.
  void setNeedsDisplay();
  void setViewUpdate(std::function<void()> update) { viewUpdate_ = std::move(update); }

 private:
  void openMenu(const QPoint& at);
  void menuWillOpen();
  void menuDidClose();

  QString iconImage_;
  QString iconImageRev_;
  QString toolTip_;
  bool isMenuVisible_ = false;
  ClickAction action_;
  QPointer<QMenu> menu_;
  // The menu's closing, followed while it is open.
  QMetaObject::Connection menuClosing_;
  std::function<void()> viewUpdate_;
  // Dropped with the item, so that a late opening sees it is gone.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kc
