#include "WindowPresence.h"

#include <QWidget>

namespace kc {

void WindowPresence::follow(QWidget& window, bool visible, quint64 raiseCount) {
  if (!visible) {
    window.hide();  // hiding asks nothing: the controller has already decided
    return;
  }
  window.show();
  if (raiseCount != raisedAt_) {
    raisedAt_ = raiseCount;
    window.raise();
    window.activateWindow();
  }
}

}  // namespace kc
