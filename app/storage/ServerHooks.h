// What Server asks of the parts that sit above it or outside it: stopping the folder sync and
// the storage transfers when a login fails, and opening a page in the user's browser. The folder
// sync and the storage layer install their own functions when they start; until then there is
// nothing running to stop. An empty openURL uses the desktop's default browser.
#pragma once

#include <QUrl>
#include <functional>

namespace kc {

struct ServerHooks {
  // Stops a running folder sync without waiting for it.
  std::function<void()> cancelFolderSync;
  // Cancels the running operation of every live storage object.
  std::function<void()> cancelStorageOperations;
  // Opens the address in the user's browser; false when that was refused.
  std::function<bool(const QUrl&)> openURL;
};

}  // namespace kc
