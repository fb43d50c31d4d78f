// The start-up and the quit on the engine's storage: the automatic login starts the engine, and a
// termination signal logs the engine's session out, then the account.
#include "AppDelegate.h"

#include <gtest/gtest.h>

#include "AppLog.h"
#include "LoginWinController.h"
#include "QtTestPrinters.h"
#include "testsupport/AlertKeys.h"
#include "testsupport/FirstStartTestCloud.h"
#include "testsupport/ScriptedModalSession.h"
#include "testsupport/ShellFeatureRecorder.h"

namespace kc {
namespace {

TEST(AppDelegateEngineTest, AStartAndAQuitOnTheEnginesStorage) {
  testing::FirstStartTestCloud cloud(1);
  testing::FirstStartTestCloud::storeAgreedCredentials();
  Crypt::resetSharedInstance();
  AppDelegate::initialize();
  auto features = std::make_shared<testing::ShellFeatureRecorder>();
  AppDelegate delegate(features, true);
  testing::ScriptedModalSession login;
  delegate.loginWinController().setSession(&login);

  delegate.applicationDidFinishLaunching();
  ASSERT_TRUE(Server::sharedInstance().storageLoginFlag());
  ASSERT_TRUE(cloud.exits().empty());
  AppLog::Capture log;
  delegate.quitWithoutQuestions();

  EXPECT_EQ(login.runs(), 0);
  EXPECT_TRUE(testing::alertKeys(cloud.alerts()).isEmpty())
      << testing::alertKeys(cloud.alerts()).join('\n').toStdString();
  EXPECT_TRUE(log.contains("[logout OrvantaStorage]API_ServiceLogout[0]"));
  EXPECT_FALSE(Server::sharedInstance().storageLoginFlag());
  EXPECT_EQ(cloud.web().CountOf("logout"), 1u);
  EXPECT_EQ(cloud.exits(), std::vector<int>{0});
  EXPECT_EQ(features->calls.mid(features->calls.size() - 2),
            (QStringList{"closeWindowsForQuit", "removeStatusItem"}));
}

}  // namespace
}  // namespace kc
