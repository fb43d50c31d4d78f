// Escape closes a window as its close box does: pressed anywhere in the window, unless a part of
// it takes the key for itself first (a cell being edited, an open pop-up list), it closes the
// window through close(), so the window's closeEvent() runs as for the close box. Escape with a
// modifier is not the close key.
//
// Thread safety: main thread only, like the window.
#pragma once

class QWidget;

namespace kc {

// For the window's lifetime.
void closeOnEscape(QWidget& window);

}  // namespace kc
