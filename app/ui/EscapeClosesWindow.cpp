#include "EscapeClosesWindow.h"

#include <QKeyEvent>
#include <QWidget>

namespace kc {
namespace {

// Sees the key once no part of the window has taken it: a key that a child leaves goes on to its
// parents, the window last.
class EscapeFilter : public QObject {
 public:
  explicit EscapeFilter(QWidget& window) : QObject(&window), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
    window_.close();
    return true;
  }

 private:
  QWidget& window_;
};

}  // namespace

void closeOnEscape(QWidget& window) { window.installEventFilter(new EscapeFilter(window)); }

}  // namespace kc
