// The login and account set-up wired as the application wires it, over a ShellTestCloud: the
// three dialog controllers with scripted sessions, recording features, and a quit command that
// counts its calls and answers `quitConfirmed`. A test scripts the dialogs, calls
// setup.loginWithAuto() and reads the fake's logs.
//
// Thread safety: the test's main thread only, as the dialogs and the set-up it drives.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "AccountSetup.h"
#include "InitImportGuideWinController.h"
#include "InitRestoreConfirmWinController.h"
#include "LoginWinController.h"
#include "ScriptedModalSession.h"
#include "ShellFeatureRecorder.h"
#include "ShellTestCloud.h"

namespace kc::testing {

struct LoginRig {
  explicit LoginRig(int storageType) : cloud(storageType) {
    login.setSession(&loginSession);
    restoreOffer.setSession(&restoreSession);
    importGuide.setSession(&importSession);
  }

  // What a successful login with the save-password box on left behind.
  static void storeCredentials(const QString& loginID = ShellTestCloud::kLoginID,
                               const QString& password = ShellTestCloud::kPassword) {
    ShellTestCloud::storeSecret(QStringLiteral("loginID"), loginID);
    ShellTestCloud::storeSecret(QStringLiteral("password"), password);
  }
  // A dialog step: types the password (and the ID when its field is editable) and presses login.
  void typeAndLogIn(const QString& loginID = ShellTestCloud::kLoginID,
                    const QString& password = ShellTestCloud::kPassword) {
    loginSession.then([this, loginID, password] {
      if (login.view().loginIDEditable) login.setLoginID(loginID);
      login.setPassword(password);
      login.loginButtonAction();
    });
  }

  static QString deviceID() { return ShellTestCloud::storedSecret(QStringLiteral("deviceID")); }
  // The folders the scripted HTTP backend was asked to make, in order.
  QStringList madeCloudFolders() {
    QStringList paths;
    for (const fakecloud::MorvaneRequest& request : cloud.cloud().Morvane().RequestsOf("mkdir"))
      paths.append(QString::fromStdString(request.params.at("path")));
    return paths;
  }
  // The names in the cloud folder in name order, folders marked with a trailing "/".
  QStringList cloudNames(const QString& folder) {
    QStringList names;
    if (const std::optional<fakecloud::Entry> entry = cloud.model().FindPath(folder.toStdU16String()))
      for (const fakecloud::Entry& child : cloud.model().Children(entry->fileNo))
        names.append(QString::fromStdU16String(child.name) + (child.IsFolder() ? "/" : ""));
    return names;
  }
  bool isLocalFolder(const QString& name) const { return QFileInfo(cloud.homePath(name)).isDir(); }
  // The "ussite_logintype" of each login request.
  std::vector<std::string> loginTypes() {
    std::vector<std::string> types;
    for (const fakecloud::AccountRequest& request : cloud.cloud().Account().RequestsOf("login")) {
      const auto type = request.fields.find("ussite_logintype");
      types.push_back(type == request.fields.end() ? "" : type->second);
    }
    return types;
  }

  ShellTestCloud cloud;
  int terminations = 0;
  bool quitConfirmed = true;
  LoginWinController login{[this] {
    ++terminations;
    return quitConfirmed;
  }};
  InitRestoreConfirmWinController restoreOffer;
  InitImportGuideWinController importGuide;
  ScriptedModalSession loginSession;
  ScriptedModalSession restoreSession;
  ScriptedModalSession importSession;
  std::shared_ptr<ShellFeatureRecorder> features = std::make_shared<ShellFeatureRecorder>();
  AccountSetup setup{login, restoreOffer, importGuide, features};
};

}  // namespace kc::testing
