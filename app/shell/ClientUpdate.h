// The client update check as the update timer and the status menu start it: looks for a newer
// client and, when there is one, offers and runs its installation (AppClientUpdate.h). none()
// finds nothing and says nothing: the stand-in where no update check is wired.
//
// Thread safety: autoUpdate() on the update timer's thread (any but the main one); it brings what
// it shows to the main thread and waits for it. checkUpdateMenuAction() on the main thread.
#pragma once

#include <memory>

namespace kc {

class ClientUpdate {
 public:
  virtual ~ClientUpdate() = default;
  static std::shared_ptr<ClientUpdate> none();

  // True when an update was started; holds the delegate's updateStatus while it checks.
  virtual bool autoUpdate() = 0;
  // The check the user asked for, which always answers; the caller has refused offline already.
  virtual void checkUpdateMenuAction() = 0;
};

}  // namespace kc
