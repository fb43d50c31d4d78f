// The busy cursor over the application while a command waits for the cloud on the main thread:
// shown for the life of the object, restored when it goes (on every return path). Nested ones
// stack, as Qt's override cursors do. Without a GUI application (a test's core application) it
// does nothing.
//
// Thread safety: main thread only.
#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace kc {

class BusyCursor {
 public:
  BusyCursor() : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (shown_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyCursor() {
    if (shown_) QGuiApplication::restoreOverrideCursor();
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  const bool shown_;
};

}  // namespace kc
