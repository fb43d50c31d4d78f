// A view's window shown or hidden as its controller says, and brought forward (raised and given
// the keyboard focus) once for each time the controller asked for it.
//
// Thread safety: main thread only, like the widget it moves.
#pragma once

#include <QtGlobal>

class QWidget;

namespace kc {

class WindowPresence {
 public:
  // raiseCount grows by one with each request of the controller to bring the window forward.
  void follow(QWidget& window, bool visible, quint64 raiseCount);

 private:
  quint64 raisedAt_ = 0;
};

}  // namespace kc
