#include "StorageSessionEnding.h"

#include "Dispatch.h"
#include "FatalAlert.h"
#include "OtherDeviceAlert.h"
#include "Server.h"
#include "Storage.h"
#include "SyncManager.h"

namespace kc {

void StorageSessionEnding::storageSessionEnded(StorageSessionEnd reason) {
  switch (reason) {
    case StorageSessionEnd::EngineStopped: {
      // No run may start between here and the end of the process: it would meet the end again.
      SyncManager& sync = SyncManager::sharedInstance();
      sync.setStartsRefused(true);
      sync.cancel();
      Storage::cancelAll();
      Server::sharedInstance().setLoginFlag(false);
      Dispatch::mainSync(alertEngineStoppedOnOtherDevice);
      return;
    }
    case StorageSessionEnd::UnknownStorageType:
      Server::sharedInstance().logout();
      FatalAlert::showAndExit();
      return;
  }
}

}  // namespace kc
