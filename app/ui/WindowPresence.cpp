#include "WindowPresence.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kc {

void WindowPresence::follow(QWidget& window, bool visible, quint64 raiseCount) {
  if (!visible) {
    window.hide();  // hiding asks nothing: the controller has already decided
    return;
  }
  const bool appearing = !window.isVisible();
  if (appearing) placeOnPointerScreen(window);
  window.show();
  // Until it was shown the window's frame was not known: it may have pushed an edge out.
  if (appearing) placeOnPointerScreen(window);
  if (raiseCount != raisedAt_) {
    raisedAt_ = raiseCount;
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
  }
}

void WindowPresence::placeOnPointerScreen(QWidget& window) {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Known once the window was shown; until then the window manager's frame is not counted.
  const QRect frame = window.frameGeometry();
  if (window.testAttribute(Qt::WA_Moved) && area.contains(frame)) return;
  const QSize decoration = frame.size() - window.size();
  const QSize size = window.size().boundedTo(area.size() - decoration).expandedTo(window.minimumSize());
  window.resize(size);
  QRect placed(QPoint(), size + decoration);
  placed.moveCenter(area.center());
  window.move(placed.topLeft());
}

}  // namespace kc
