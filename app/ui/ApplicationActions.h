// The application-wide commands that the status menu offers and that a cloud file window's
// toolbar and menus reach too: the windows of the application, the service's user-site pages and
// the quit. The status menu's controller implements them; none() does nothing, which is what a
// window runs with where there is no status menu (tests of the window alone).
//
// Every command that may reach the network refuses offline with the offline alert itself, so
// callers only call.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

namespace kc {

class ApplicationActions {
 public:
  virtual ~ApplicationActions() = default;
  static std::shared_ptr<ApplicationActions> none();

  // Opens a new cloud file window and brings it to the front.
  virtual void newWindowMenuAction() = 0;
  // Brings the preferences window to the front.
  virtual void preferenceMenuAction() = 0;
  // The service's messages page for this device.
  virtual void messageMenuAction() = 0;
  // The service's page of this account's devices.
  virtual void deviceInfoMenuAction() = 0;
  // A click on a window's sync status image and on its backup status image.
  virtual void syncStatusImageAction() = 0;
  virtual void backupStatusImageAction() = 0;
  // The quit command, with its confirmation.
  virtual void terminateMenuAction() = 0;
};

}  // namespace kc
