#include "MenuBarItem.h"

#include <QMenu>

namespace kc {

MenuBarItem::~MenuBarItem() { QObject::disconnect(menuClosing_); }

void MenuBarItem::click(const QPoint& at) {
  if (!action_) return;
  action_([this, alive = std::weak_ptr<bool>(alive_), at] {
    if (!alive.expired()) openMenu(at);
  });
}

void MenuBarItem::openMenu(const QPoint& at) {
  // A second click's answer while the first one's menu is open changes nothing.
  if (!menu_ || isMenuVisible_) return;
  menuWillOpen();
  // The item follows the menu only while it is open.
  menuClosing_ = QObject::connect(
      menu_, &QMenu::aboutToHide, menu_, [this] { menuDidClose(); }, Qt::SingleShotConnection);
  menu_->popup(at);
}

void MenuBarItem::setNeedsDisplay() {
  if (viewUpdate_) viewUpdate_();
}

void MenuBarItem::menuWillOpen() {
  isMenuVisible_ = true;
  setNeedsDisplay();
}

void MenuBarItem::menuDidClose() {
  isMenuVisible_ = false;
  setNeedsDisplay();
}

}  // namespace kc
