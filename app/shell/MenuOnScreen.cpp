/*
 * Grows a visible popup to its size hint, then shifts it back into its screen's available area.
 */
#include "MenuOnScreen.h"

#include <QMenu>
#include <QScreen>

namespace kc {

void fitMenuOnScreen(QMenu& menu) {
  if (!menu.isVisible()) return;
  QRect geometry = menu.geometry();
  geometry.setSize(geometry.size().expandedTo(menu.sizeHint()));
  if (const QScreen* screen = menu.screen()) {
    const QRect available = screen->availableGeometry();
    if (geometry.right() > available.right()) geometry.moveRight(available.right());
    if (geometry.bottom() > available.bottom()) geometry.moveBottom(available.bottom());
    // Left and top are corrected last, so a menu larger than the area keeps its top-left corner in
    // view.
    if (geometry.left() < available.left()) geometry.moveLeft(available.left());
    if (geometry.top() < available.top()) geometry.moveTop(available.top());
  }
  menu.setGeometry(geometry);
}

}  // namespace kc
