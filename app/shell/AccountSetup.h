// Login and account set-up: takes the application from logged out to an account and a storage
// backend that are logged in, with the local and cloud folders in place. It logs in with the
// stored login ID and password, or through the login dialog; checks the contract; fetches the
// storage server, the storage ticket, the base settings, the device name and the cloud file key;
// logs the backend in; makes the local folders and the cloud root, /Settings/<deviceId> and its
// "import" and "restore" folders; and on the first run offers a restore or tells about the
// import. Start-up calls it with auto login; the status menu's logout calls it again without.
//
// Every failure after the login dialog is final: the account is logged out where the step says,
// an alert names the failure, and the process ends with status -1 through ProcessExit. The
// functions return false when they ended the process (so a test's exit hook sees nothing done
// after the failed step), true when everything is in place and Server::loginFlag() is set.
//
// Thread safety: main thread only; the account requests block it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace kc {

class InitImportGuideWinController;
class InitRestoreConfirmWinController;
class LoginWinController;
class ShellFeatures;

class AccountSetup {
 public:
  // The features are shared because the restore window that the first-run offer opens comes up
  // from a task posted to the main queue, after loginWithAuto() returned.
  AccountSetup(LoginWinController& login, InitRestoreConfirmWinController& restoreOffer,
               InitImportGuideWinController& importGuide, std::shared_ptr<ShellFeatures> features);

  // With `autoLogin`, and a stored password, logs in with the stored credentials first; the
  // login dialog asks when there are none or they are refused.
  bool loginWithAuto(bool autoLogin);
  // Lists the cloud folder `parent` and makes each of `folders` (full cloud paths) that no entry
  // of the listing names; an entry of any kind counts as present.
  bool mkInitFolders(const QString& parent, const QStringList& folders);

 private:
  // Logged in to the account: steps from the contract to the login flag.
  bool setUpAccount();
  bool checkContract();
  bool makeLocalFolders();
  bool makeCloudFolders(const QString& deviceID);

  LoginWinController& login_;
  InitRestoreConfirmWinController& restoreOffer_;
  InitImportGuideWinController& importGuide_;
  const std::shared_ptr<ShellFeatures> features_;
};

}  // namespace kc
