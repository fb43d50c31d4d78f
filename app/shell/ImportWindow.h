// The settings import window as the status menu opens it: brought to the front, told whether the
// account holds anything to import (setViewCtrl 0 while the search runs, 1 once a device with an
// export was found), and closed with the other sub-windows. none() stands in until the window
// exists.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

namespace kc {

class ImportWindow {
 public:
  virtual ~ImportWindow() = default;
  static std::shared_ptr<ImportWindow> none();

  virtual void showWindow() = 0;
  virtual void setViewCtrl(int state) = 0;
  virtual void closeWindow() = 0;
};

}  // namespace kc
