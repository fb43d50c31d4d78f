#include "MenuBarItem.h"

#include <QMenu>

namespace kc {

MenuBarItem::~MenuBarItem() { QObject::disconnect(menuClosing_); }

void MenuBarItem::click(const QPoint& at) {
  if (!action_ || !action_()) return;
  if (!menu_) return;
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
