/*
 * Hands out one shared registry through a holder that can be reset, and guards both cascade points
 * with the same mutex.
 */
#include "WinManager.h"

#include "SharedInstance.h"

namespace kc {
namespace {

SharedInstance<WinManager>& sharedRegistry() {
  static SharedInstance<WinManager> instance;
  return instance;
}

}  // namespace

WinManager& WinManager::sharedInstance() { return sharedRegistry().get(); }

void WinManager::resetSharedInstance() { sharedRegistry().reset(); }

// Returns a copy made under the lock, so x and y come from the same store even while another
// thread sets the point.
QPointF WinManager::cloudFileWinNextPoint() const {
  std::lock_guard lock(pointMutex_);
  return cloudFileWinNextPoint_;
}

void WinManager::setCloudFileWinNextPoint(const QPointF& point) {
  std::lock_guard lock(pointMutex_);
  cloudFileWinNextPoint_ = point;
}

QPointF WinManager::propertyWinNextPoint() const {
  std::lock_guard lock(pointMutex_);
  return propertyWinNextPoint_;
}

void WinManager::setPropertyWinNextPoint(const QPointF& point) {
  std::lock_guard lock(pointMutex_);
  propertyWinNextPoint_ = point;
}

}  // namespace kc
