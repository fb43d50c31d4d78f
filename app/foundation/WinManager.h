// The registry of the open cloud file windows and properties windows, and the points from which
// the next window of each kind is cascaded.
//
// The lists hold the only lasting reference to each window: a window is appended when it opens
// and removes itself when it closes (keeping a reference of its own until it has finished, as
// removing the last one destroys it). The lists are changed and walked on the main thread only;
// the points may be read and set from any thread.
#pragma once

#include <QList>
#include <QPointF>
#include <memory>
#include <mutex>

#include "ManagedWindow.h"

namespace kc {

class WinManager {
 public:
  static WinManager& sharedInstance();
  // Forgets the shared registry and the windows it holds (tests).
  static void resetSharedInstance();

  WinManager() = default;
  WinManager(const WinManager&) = delete;
  WinManager& operator=(const WinManager&) = delete;

  // In opening order.
  QList<std::shared_ptr<CloudFileWindow>>& cloudFileWinControllerArray() { return cloudFileWindows_; }
  QList<std::shared_ptr<ManagedWindow>>& propertyWinControllerArray() { return propertyWindows_; }

  // The zero point until a window stores the point its cascade returned.
  QPointF cloudFileWinNextPoint() const;
  void setCloudFileWinNextPoint(const QPointF& point);
  QPointF propertyWinNextPoint() const;
  void setPropertyWinNextPoint(const QPointF& point);

 private:
  QList<std::shared_ptr<CloudFileWindow>> cloudFileWindows_;
  QList<std::shared_ptr<ManagedWindow>> propertyWindows_;
  mutable std::mutex pointMutex_;
  QPointF cloudFileWinNextPoint_;
  QPointF propertyWinNextPoint_;
};

}  // namespace kc
