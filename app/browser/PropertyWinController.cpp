/*
 * Gives each new properties window its place in a cascade, puts its controller in WinManager's
 * list and takes it out when the window ends. With a view attached, close() only asks the view to
 * close, and the view reports back through windowWillClose(); without one, close() goes there
 * directly.
 */
#include "PropertyWinController.h"

#include "WinManager.h"

namespace kc {

std::shared_ptr<PropertyWinController> PropertyWinController::open(const PropertyFields& fields,
                                                                   const QPointF& placedTopLeft,
                                                                   qreal titleBarHeight) {
  WinManager& manager = WinManager::sharedInstance();
  auto controller = std::make_shared<PropertyWinController>(fields);
  const QPointF from = manager.propertyWinNextPoint();
  controller->topLeft_ = from.isNull() ? placedTopLeft : from;
  manager.setPropertyWinNextPoint(controller->topLeft_ + QPointF(titleBarHeight, titleBarHeight));
  manager.propertyWinControllerArray().append(controller);
  return controller;
}

void PropertyWinController::setViewClose(std::function<void()> closeView) {
  closeView_ = std::move(closeView);
}

void PropertyWinController::close() {
  if (closeView_) {
    closeView_();
  } else {
    windowWillClose();
  }
}

void PropertyWinController::windowWillClose() {
  // Removing the list's entry may drop the last outside reference, so this one keeps the object
  // alive until the function returns.
  const auto keepUntilReturned = shared_from_this();
  closeView_ = {};
  WinManager::sharedInstance().propertyWinControllerArray().removeIf(
      [this](const std::shared_ptr<ManagedWindow>& window) { return window.get() == this; });
}

}  // namespace kc
