// The status menu's logout with the account password in a keyring of the test's own that is
// locked when the user logs out, so that it cannot remove the password: the user is told once, and
// the next start asks for the login although the keyring gives the password out again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QScopeGuard>

#include "AppDelegate.h"
#include "DelegateActions.h"
#include "LoginWinController.h"
#include "QtTestPrinters.h"
#include "StatusMenu.h"
#include "StoredPassword.h"
#include "TestEnvironment.h"
#include "WinManager.h"
#include "testsupport/AlertKeys.h"
#include "testsupport/GnomeKeyring.h"
#include "testsupport/OffscreenApplication.h"
#include "testsupport/ScriptedModalSession.h"
#include "testsupport/ShellFeatureRecorder.h"
#include "testsupport/ShellTestCloud.h"

namespace kc {
namespace {

constexpr int kStorageType = 2;
const QString kLogoutQuestion = "confirmDialogTitle/logoutConfirmMessage/yes/no";
const QString kNotRemoved = "errorDialogTitle/removePasswordFailMessage/ok";

TEST(StatusMenuLogoutKeyringTest, APasswordTheLockedKeyringKeepsNeverLogsInByItself) {
  KC_REQUIRE_GNOME_KEYRING();
  QApplication& app = testing::offscreenApplication();
  Q_UNUSED(app);
  // The test cloud hides the session bus from the program, whose keyring is here the point.
  const std::string sessionBus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString();
  testing::ShellTestCloud cloud(kStorageType);
  const testing::ScopedEnv keyringBus("DBUS_SESSION_BUS_ADDRESS", sessionBus);
  const auto features = std::make_shared<testing::ShellFeatureRecorder>();
  const auto state = std::make_shared<DelegateState>();
  testing::ScriptedModalSession loginDialog;
  AppDelegate delegate(features, true, state);
  StatusMenuController menu(state, StatusDisplay::none(), StatusMenuWindows{});
  const auto leaveWindows = qScopeGuard([] { WinManager::resetSharedInstance(); });

  // The first start logs in with the stored password, which moves into the keyring.
  AppDelegate::initialize();
  testing::ShellTestCloud::storeAgreedCredentials();
  delegate.loginWinController().setSession(&loginDialog);
  delegate.applicationDidFinishLaunching();
  Dispatch::waitForGlobalQueue();
  cloud.mainQueue().drain();
  Dispatch::setMainQueue(std::make_shared<QtMainQueue>());
  ASSERT_TRUE(Server::sharedInstance().loginFlag());
  ASSERT_TRUE(testing::ShellTestCloud::storedSecret("password").isEmpty()) << "kept in the keyring";
  menu.setDelegateActions(features->delegateActions);
  menu.setRunningWork(features->runningWork());

  // Logged out with the keyring locked; at the login dialog the user does not save the password.
  ASSERT_TRUE(testing::lockLoginKeyring());
  const auto unlock = qScopeGuard([] { testing::unlockLoginKeyring(); });
  bool dialogShown = false;
  loginDialog.then([&] {
    dialogShown = true;
    delegate.loginWinController().setSavePassword(false);
    delegate.loginWinController().setPassword(testing::ShellTestCloud::kPassword);
    delegate.loginWinController().loginButtonAction();
  });
  menu.items().logout->trigger();
  EXPECT_TRUE(dialogShown);
  EXPECT_EQ(testing::alertKeys(cloud.alerts()), (QStringList{kLogoutQuestion, kNotRemoved}))
      << "the login without saving asks for the same removal: told once";
  EXPECT_TRUE(cloud.log().contains("Failed:StoredPassword::removePassword"));

  // The next start, with the keyring open again, asks for the login.
  ASSERT_TRUE(testing::unlockLoginKeyring());
  features->delegateActions->logout();
  dialogShown = false;
  loginDialog.then([&] {
    dialogShown = true;
    delegate.loginWinController().setSavePassword(true);
    delegate.loginWinController().setPassword(testing::ShellTestCloud::kPassword);
    delegate.loginWinController().loginButtonAction();
  });
  EXPECT_TRUE(features->delegateActions->loginWithAuto(true));
  EXPECT_TRUE(dialogShown) << "the forgotten password logged in by itself";
  EXPECT_TRUE(loginDialog.scriptDone());
  EXPECT_EQ(StoredPassword::password(), testing::ShellTestCloud::kPassword) << "saved at this login";
  Dispatch::waitForGlobalQueue();
}

}  // namespace
}  // namespace kc
