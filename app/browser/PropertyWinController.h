// The controller of one properties window: the fields it shows (PropertyFields, never refreshed),
// where it stands, and its place in WinManager's list of properties windows, which keeps it alive
// while the window is open. Any number may be open at once.
//
// open() cascades the window: it goes to WinManager's propertyWinNextPoint(), or, while that is
// still the zero point, stays where the window system put it; the point for the next properties
// window is then its top-left corner moved right and down by one title-bar height. Closing the
// window removes exactly this controller from the list. Tests drive it without a view.
//
// Thread safety: main thread only.
#pragma once

#include <QPointF>
#include <functional>
#include <memory>

#include "ManagedWindow.h"
#include "PropertyFields.h"

namespace kc {

class PropertyWinController : public ManagedWindow,
                              public std::enable_shared_from_this<PropertyWinController> {
 public:
  // A properties window showing the fields, placed by the cascade (from `placedTopLeft`, where the
  // window stands before it is moved) and appended to WinManager's list.
  static std::shared_ptr<PropertyWinController> open(const PropertyFields& fields,
                                                     const QPointF& placedTopLeft, qreal titleBarHeight);

  const PropertyFields& fields() const { return fields_; }
  // The window's top-left corner, in screen coordinates.
  QPointF topLeft() const { return topLeft_; }

  // How the view closes its window; without a view, close() ends the window at once.
  void setViewClose(std::function<void()> closeView);
  // ManagedWindow: closes the window (through its view), which then ends it.
  void close() override;
  // The window has closed: this controller leaves WinManager's list (which may destroy it).
  void windowWillClose();

  explicit PropertyWinController(const PropertyFields& fields) : fields_(fields) {}

 private:
  PropertyFields fields_;
  QPointF topLeft_;
  std::function<void()> closeView_;
};

}  // namespace kc
