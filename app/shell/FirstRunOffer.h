// The offer of the first login: when a Mac of the account has settings backups (this one or
// another), the user is asked whether to restore, and OK brings up the restore window once the
// login has returned and starts the backup clock ("lastBackupDate" now); when only devices of
// other kinds have backups, a guide tells about the import instead. Then "firstRestoreFlag" is
// set, also when nothing was found.
//
// The account server lists the devices; each device's /Settings/<deviceId>/restore folder is
// listed with a fresh backend object, and a listing that fails (or an identifier that does not
// name a folder) counts as no backups. A refused device list ends the process with status -1
// after its alert, without logging out.
//
// Thread safety: main thread only; the requests block it.
#pragma once

#include <QString>
#include <memory>

namespace kc {

class InitImportGuideWinController;
class InitRestoreConfirmWinController;
class ShellFeatures;

class FirstRunOffer {
 public:
  FirstRunOffer(InitRestoreConfirmWinController& restoreOffer, InitImportGuideWinController& importGuide,
                std::shared_ptr<ShellFeatures> features);

  // Offers what the backups allow, for this device's identifier; false when the process was ended.
  bool run(const QString& thisDeviceID);

 private:
  InitRestoreConfirmWinController& restoreOffer_;
  InitImportGuideWinController& importGuide_;
  const std::shared_ptr<ShellFeatures> features_;
};

}  // namespace kc
