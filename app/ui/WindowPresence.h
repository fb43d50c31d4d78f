// A view's window shown or hidden as its controller says, and brought forward (raised and given
// the keyboard focus) once for each time the controller asked for it.
//
// A window that comes up from hidden is placed whole on the screen that holds the pointer: one
// that lies wholly in that screen's free area stays where it is; any other (never shown, or
// partly off that screen, as one opened near a tray at the screen's edge) is centred there,
// shrunk where it is larger than that area. Brought forward, a minimised window is restored.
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

  // Puts the window whole on the pointer's screen, as above.
  static void placeOnPointerScreen(QWidget& window);

 private:
  quint64 raisedAt_ = 0;
};

}  // namespace kc
