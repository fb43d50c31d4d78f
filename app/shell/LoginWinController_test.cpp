// The login dialog's buttons, driven without a display against the fake account service: what
// each refusal shows and leaves in the fields, what a successful login stores, the quit behind
// cancel and the forgotten-password page.
#include "LoginWinController.h"

#include <gtest/gtest.h>

#include <QFile>

#include "QtTestPrinters.h"
#include "testsupport/LoginRig.h"

namespace kc {
namespace {

using fakecloud::AccountFault;
using Field = LoginWinController::Field;
using testing::LoginRig;
using testing::ShellTestCloud;

constexpr int kMorvane = 2;

// Each row logs in once from inside the session and must be refused with one alert. A second step
// then cancels, since nothing else would end the session.
TEST(LoginWinControllerTest, ARefusedLoginKeepsTheDialogOpen) {
  const struct {
    const char* what;
    QString knownID, typedID, typedPassword;
    // The status the fake service is told to give the next login. When empty, the service judges
    // the typed password itself, which yields status 102 in the two wrong password rows.
    std::optional<int> refusal;
    const char* message;
    // Null for the rows refused before any request is made, which log nothing.
    const char* logged;
    QString idAfter, passwordAfter;
    bool editableAfter;
    Field focusAfter;
    // The login types the server was given, in order; empty when the refusal came before the
    // request.
    std::vector<std::string> loginTypes;
  } cases[] = {
      {"empty ID",
       "",
       "",
       "kcpass",
       {},
       "inputLoginIDMessage",
       nullptr,
       "",
       "kcpass",
       true,
       Field::LoginID,
       {}},
      {"empty password",
       "",
       "kcuser",
       "",
       {},
       "inputPasswordMessage",
       nullptr,
       "kcuser",
       "",
       true,
       Field::Password,
       {}},
      {"login ID changed",
       "",
       "kcuser",
       "kcpass",
       128,
       "changedMailAddressMessage2",
       "[M-30002]Failed:Server::login:password:[status=128]",
       "",
       "",
       true,
       Field::LoginID,
       {"1"}},
      {"wrong password",
       "",
       "kcuser",
       "wrong",
       {},
       "loginFailMessage",
       "[M-00010]Failed:Server::login:password:[status=102]",
       "kcuser",
       "wrong",
       true,
       Field::LoginID,
       {"1"}},
      {"wrong password, stored ID",
       "kcuser",
       "kcuser",
       "wrong",
       {},
       "loginFailMessage",
       "[M-00010]Failed:Server::login:password:[status=102]",
       "kcuser",
       "wrong",
       false,
       Field::LoginID,
       {"2"}},
      {"login ID changed, stored ID",
       "kcuser",
       "kcuser",
       "kcpass",
       128,
       "changedMailAddressMessage2",
       "[M-30002]Failed:Server::login:password:[status=128]",
       "",
       "",
       true,
       Field::LoginID,
       {"2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each row, because the exact counts of alerts and login types below must not
    // include those of the row before.
    LoginRig rig(kMorvane);
    if (c.refusal) rig.cloud.account().FailNext("login", AccountFault::Status(*c.refusal));
    LoginWinController::View after;
    quint64 focusRequests = 0;
    // Runs once showDialog() is waiting. The attempt leaves the session open, so the cancel step
    // queued below gets its turn.
    rig.loginSession.then([&] {
      // Taken after showDialog() made its own focus request, so the increase checked later can
      // only come from the refusal.
      focusRequests = rig.login.view().focusRequests;
      rig.login.setLoginID(c.typedID);
      rig.login.setPassword(c.typedPassword);
      rig.login.loginButtonAction();
      // Copied before the cancel step, so the checks below see exactly what the refusal left
      // behind.
      after = rig.login.view();
    });
    rig.loginSession.then([&] { rig.login.cancelButtonAction(); });

    // The 0 comes from the cancel step, not from the refusal.
    EXPECT_EQ(rig.login.showDialog(c.knownID), 0);
    ASSERT_EQ(rig.cloud.alerts().shown().size(), 1u);
    const AlertRequest alert = rig.cloud.alerts().shown().front();
    EXPECT_EQ(alert.titleKey, "confirmDialogTitle");
    EXPECT_EQ(alert.messageKey, c.message);
    EXPECT_EQ(alert.defaultButtonKey, "ok");
    EXPECT_TRUE(alert.icon == AlertIcon::Critical);
    if (c.logged) {
      EXPECT_TRUE(rig.cloud.log().contains(c.logged));
    }
    EXPECT_EQ(after.loginID, c.idAfter);
    EXPECT_EQ(after.password, c.passwordAfter);
    EXPECT_EQ(after.loginIDEditable, c.editableAfter);
    EXPECT_EQ(after.focus, c.focusAfter);
    // The focus may already be in the right field, as in the row with the empty ID, so the count
    // is what shows that it was requested again.
    EXPECT_GT(after.focusRequests, focusRequests);
    EXPECT_EQ(rig.loginTypes(), c.loginTypes);
    EXPECT_TRUE(rig.cloud.exits().empty());
    // A refused login must store no ID, even when the typed one was already known.
    EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey("loginID").isValid());
  }
}

// Logs in with the box on and then off, and reads the stored values back after the shared defaults
// were dropped.
TEST(LoginWinControllerTest, ASuccessfulLoginStoresTheIDAndThePasswordOnlyWithTheBoxOn) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "box on" : "box off");
    LoginRig rig(kMorvane);
    // With the box on, this earlier password must be overwritten; with it off, it must be removed.
    // Without it, the second case would pass even if nothing were deleted.
    ShellTestCloud::storeSecret("password", "an earlier password");
    rig.loginSession.then([&] {
      rig.login.setLoginID("kcuser");
      rig.login.setPassword("kcpass");
      rig.login.setSavePassword(save);
      rig.login.loginButtonAction();
    });

    EXPECT_EQ(rig.login.showDialog(""), 1);
    // showDialog() was given no ID, so the field was editable and the login went out as type "1".
    // The server is switched to "2" only after the success, which the next line checks.
    EXPECT_EQ(rig.loginTypes(), std::vector<std::string>{"1"});
    EXPECT_EQ(Server::sharedInstance().loginType(), "2");
    EXPECT_FALSE(rig.login.view().loginIDEditable);
    UserDefaults::resetStandardUserDefaults();  // what reached the disk
    EXPECT_EQ(ShellTestCloud::storedSecret("loginID"), "kcuser");
    if (save) {
      EXPECT_EQ(ShellTestCloud::storedSecret("password"), "kcpass");
    } else {
      EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey("password").isValid());
    }
    EXPECT_TRUE(rig.cloud.alerts().shown().empty());
  }
}

// The quit is declined in the first step and confirmed in the second.
TEST(LoginWinControllerTest, CancelEndsTheDialogOnlyWhenTheQuitGoesAhead) {
  LoginRig rig(kMorvane);
  rig.quitConfirmed = false;
  bool openAfterCancel = false;
  rig.loginSession.then([&] { rig.login.cancelButtonAction(); });
  // That this step runs at all shows that the declined cancel left the session open.
  rig.loginSession.then([&] {
    openAfterCancel = true;
    rig.quitConfirmed = true;
    rig.login.cancelButtonAction();
  });

  EXPECT_EQ(rig.login.showDialog(""), 0);
  EXPECT_TRUE(openAfterCancel);
  EXPECT_EQ(rig.terminations, 2);
  // Cancelling must not send a login request.
  EXPECT_TRUE(rig.loginTypes().empty());
}

// Goes through three cases on one rig: no ID, a page that opens, and a page that fails to open. No
// session is needed, because the action only uses the typed ID and never calls finish().
TEST(LoginWinControllerTest, ForgottenPasswordOpensTheServicePageForTheTypedID) {
  LoginRig rig(kMorvane);
  rig.login.forgotPasswordButtonAction();
  ASSERT_EQ(rig.cloud.alerts().shown().size(), 1u);
  EXPECT_EQ(rig.cloud.alerts().shown()[0].messageKey, "inputLoginIDMessage");
  EXPECT_TRUE(rig.cloud.alerts().shown()[0].icon == AlertIcon::Critical);
  EXPECT_EQ(rig.login.view().focus, Field::LoginID);
  // The missing ID is caught before the server is asked, so no page was opened.
  EXPECT_TRUE(rig.cloud.serverHooks().opened.empty());

  rig.login.setLoginID("kcuser");
  rig.login.forgotPasswordButtonAction();
  ASSERT_EQ(rig.cloud.serverHooks().opened.size(), 1u);
  // The page handed to the opener is a local file, so the test can read it and look for the typed
  // ID in it.
  QFile page(rig.cloud.serverHooks().opened[0].toLocalFile());
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QByteArray html = page.readAll();
  EXPECT_TRUE(html.contains("US0020"));
  EXPECT_TRUE(html.contains("kcuser"));
  // Still the one alert from the missing ID: opening the page shows none.
  EXPECT_EQ(rig.cloud.alerts().shown().size(), 1u);

  // Makes the opening itself fail. The controller then logs status -1 and shows a second alert,
  // this one titled as an error.
  rig.cloud.serverHooks().opens = false;
  rig.login.forgotPasswordButtonAction();
  EXPECT_TRUE(rig.cloud.log().contains(
      "[M-00070]Failed:Server::redirect:deviceID:filePath:folderFlag:fileSize:[err=-1]"));
  ASSERT_EQ(rig.cloud.alerts().shown().size(), 2u);
  const AlertRequest refused = rig.cloud.alerts().shown()[1];
  EXPECT_EQ(refused.titleKey, "errorDialogTitle");
  EXPECT_EQ(refused.messageKey, "userSiteFailMessage");
  // None of the three cases may end the process.
  EXPECT_TRUE(rig.cloud.exits().empty());
}

}  // namespace
}  // namespace kc
