// The status-bar item as the rest of the application changes it: the icon and tooltip worked out
// from the delegate's state, the icon and tooltip set as given, and the transient notification.
// The folder sync and the settings backup reach it through the shell's hooks, the periodic
// timers and the windows that run long work directly. none() stands in while there is no item.
//
// Thread safety: any thread. Implementations read the state where they are called and make every
// change of the item or of a window on the main thread, in the order the calls were made.
#pragma once

#include <QString>
#include <memory>

namespace kc {

class StatusDisplay {
 public:
  virtual ~StatusDisplay() = default;
  static std::shared_ptr<StatusDisplay> none();

  // Icon and tooltip from the login, the running sync and the monochrome preference.
  virtual void updateMenuItem() = 0;
  // Tooltip, then icon (starting the animation while busy), from the delegate's modes.
  virtual void updateMenuTooltip() = 0;
  virtual void updateMenuIcon() = 0;
  // The tooltip text, and the normal and menu-open icon (by image name), as given.
  virtual void setMenuToolTip(const QString& toolTip) = 0;
  virtual void setMenuIconImage(const QString& imageName) = 0;
  virtual void menuItemNeedsDisplay() = 0;
  // The transient notification, shown only when the user asked for them (the preference
  // "informationView"); a time-out of 0 keeps it until the user closes it.
  virtual void showDeskTopMessage(const QString& title, const QString& message, double timeoutSeconds) = 0;
};

}  // namespace kc
