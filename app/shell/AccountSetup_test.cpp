// The login and the account set-up against the fake service through the scripted HTTP backend:
// the automatic login and the login dialog's buttons, each set-up step refused, the folders, the
// band limits and the first-run offer.
#include "AccountSetup.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include "FileManagerUtil.h"
#include "Plist.h"
#include "QtTestPrinters.h"
#include "testsupport/LoginRig.h"

namespace kc {
namespace {

using fakecloud::AccountFault;
using testing::LoginRig;
using testing::ShellTestCloud;
using Calls = std::vector<std::string>;

constexpr int kMorvane = 2;

// The parts of an AlertRequest that these tests compare: the two text keys and whether the icon is
// the critical one. Buttons are left out and checked separately where they matter.
struct Shown {
  QString title, message;
  bool critical = false;
};

std::vector<Shown> shownAlerts(ShellTestCloud& cloud) {
  std::vector<Shown> shown;
  for (const AlertRequest& alert : cloud.alerts().shown())
    shown.push_back({alert.titleKey, alert.messageKey, alert.icon == AlertIcon::Critical});
  return shown;
}

// Compares the complete list in order, so an empty `expected` means that no alert may have been
// shown. The size is asserted first because the loop indexes both vectors; a mismatch leaves this
// helper only, and the calling test goes on.
void expectAlerts(ShellTestCloud& cloud, const std::vector<Shown>& expected) {
  const std::vector<Shown> shown = shownAlerts(cloud);
  ASSERT_EQ(shown.size(), expected.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].title, expected[i].title) << i;
    EXPECT_EQ(shown[i].message, expected[i].message) << i;
    EXPECT_EQ(shown[i].critical, expected[i].critical) << i;
  }
}

// In the order the set-up makes them: kCloudRootFolders first, then SettingsFolders::kRoot, as
// makeCloudFolders() joins them. Tests compare this with the sequence of folders made, so the
// order matters.
const QStringList kRootFolders = {"/Sync",  "/Desktop", "/Documents", "/Photos",     "/CameraUpload",
                                  "/Music", "/Movies",  "/Quillbox",  "/UserFolder", "/Settings"};
// The same ten folders as a listing gives them: by name, without the leading slash and with a
// trailing one that tells a folder from a file.
const QStringList kRootNames = {"CameraUpload/", "Desktop/",  "Documents/", "Movies/", "Music/",
                                "Photos/",       "Quillbox/", "Settings/",  "Sync/",   "UserFolder/"};

TEST(AccountSetupTest, StoredCredentialsSetTheAccountUpWithoutADialog) {
  LoginRig rig(kMorvane);
  rig.storeCredentials();
  ASSERT_TRUE(rig.setup.loginWithAuto(true));

  EXPECT_EQ(rig.loginSession.runs(), 0);
  EXPECT_TRUE(Server::sharedInstance().loginFlag());
  EXPECT_EQ(rig.loginTypes(), std::vector<std::string>{"2"});
  // The exact sequence is part of the check: the contract comes before anything else is fetched,
  // and the secret key is the last request that setUpAccount makes itself before the storage
  // login.
  EXPECT_EQ(rig.cloud.calls(),
            (Calls{"login", "getContractInfo", "getStorageServerInfo", "getStorageTicket",
                   "getBaseSettingInfo", "getDeviceName", "getSecretKey", "getAllDeviceInfo"}));
  // The toolbar is updated once, right after the base settings have arrived.
  EXPECT_EQ(rig.features->calls.count("updateToolbar"), 1);
  const QString device = rig.deviceID();
  ASSERT_FALSE(device.isEmpty());
  // The device folder comes before its two subfolders, because makeCloudFolders() lists and fills
  // each parent before it goes one level down.
  const QStringList settingsFolders = {"/Settings/" + device, "/Settings/" + device + "/import",
                                       "/Settings/" + device + "/restore"};
  EXPECT_EQ(rig.madeCloudFolders(), kRootFolders + settingsFolders);
  EXPECT_EQ(rig.cloudNames("/"), kRootNames);
  EXPECT_EQ(rig.cloudNames("/Settings/" + device), (QStringList{"import/", "restore/"}));
  // Local names differ from the cloud ones in two places: "Pictures" and "Videos" here stand
  // beside "Photos" and "Movies" in the cloud root.
  for (const char* folder : {"Sync", "Desktop", "Documents", "Pictures", "CameraUpload", "Music", "Videos"})
    EXPECT_TRUE(rig.isLocalFolder(folder)) << folder;
  EXPECT_TRUE(QFileInfo(Util::kestrumCloudLibraryPath()).isDir());
  EXPECT_TRUE(rig.cloud.alerts().shown().empty());
  EXPECT_TRUE(rig.cloud.exits().empty());
}

TEST(AccountSetupTest, AutomaticLoginThatFallsBackToTheDialog) {
  const struct {
    const char* what;
    bool storePassword;
    // The status that the service gives the automatic login; empty when no login is to be refused,
    // as in the first case, where the missing password already rules the automatic login out.
    std::optional<int> refusal;
    std::vector<Shown> alerts;
    const char* logged;
    // The ID that the dialog opens with. Status 128 makes loginWithAuto clear the stored ID before
    // it calls showDialog, so the field is then empty, editable and focused; in the other cases
    // the ID is kept and the password has the focus.
    QString shownID;
    bool editable;
    LoginWinController::Field focus;
    // The type sent by the dialog's own login: "2" while the stored ID is kept, "1" when the user
    // has to type one.
    std::string dialogLoginType;
  } cases[] = {
      {"stored ID without password",
       false,
       {},
       {},
       nullptr,
       "kcuser",
       false,
       LoginWinController::Field::Password,
       "2"},
      {"login ID changed",
       true,
       128,
       {{"confirmDialogTitle", "changedMailAddressMessage2", true}},
       "[M-30002]Failed:Server::login:password:[status=128]",
       "",
       true,
       LoginWinController::Field::LoginID,
       "1"},
      {"another refusal",
       true,
       102,
       {{"errorDialogTitle", "autoLoginFailMessage", false}},
       "[M-00011]Failed:Server::login:password:[status=102]",
       "kcuser",
       false,
       LoginWinController::Field::Password,
       "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoginRig rig(kMorvane);
    LoginRig::storeCredentials();
    // Only the password goes; the login ID stays stored and is what the dialog then shows.
    if (!c.storePassword) UserDefaults::standardUserDefaults().removeObjectForKey("password");
    // The fault is used up by the automatic login, so the login from the dialog that follows is
    // accepted and the set-up can finish.
    if (c.refusal) rig.cloud.account().FailNext("login", AccountFault::Status(*c.refusal));
    LoginWinController::View opened;
    // Registered before typeAndLogIn(), so that the view is copied as the dialog opened, before
    // any typing changes it.
    rig.loginSession.then([&] { opened = rig.login.view(); });
    rig.typeAndLogIn();

    ASSERT_TRUE(rig.setup.loginWithAuto(true));
    expectAlerts(rig.cloud, c.alerts);
    if (c.logged) {
      EXPECT_TRUE(rig.cloud.log().contains(c.logged));
    }
    EXPECT_EQ(rig.loginSession.runs(), 1);
    EXPECT_EQ(opened.loginID, c.shownID);
    EXPECT_EQ(opened.password, "");
    EXPECT_EQ(opened.loginIDEditable, c.editable);
    EXPECT_EQ(opened.focus, c.focus);
    // The last entry is the dialog's login; a refused automatic login has left an entry of its own
    // before it.
    EXPECT_EQ(rig.loginTypes().back(), c.dialogLoginType);
    EXPECT_TRUE(Server::sharedInstance().loginFlag());
  }
}

TEST(AccountSetupTest, WithoutAutoLoginTheDialogAsksEvenWithStoredCredentials) {
  LoginRig rig(kMorvane);
  rig.storeCredentials();
  rig.typeAndLogIn();
  // False skips the automatic login although a password is stored, as after a logout from the
  // status menu. The stored ID still reaches the dialog, hence type "2" below.
  ASSERT_TRUE(rig.setup.loginWithAuto(false));
  EXPECT_EQ(rig.loginSession.runs(), 1);
  EXPECT_EQ(rig.loginTypes(), std::vector<std::string>{"2"});
}

// Both logins meet the same alert for an account in use on another device; each ends the process.
TEST(AccountSetupTest, AnAccountInUseElsewhereEndsTheProcessWhicheverButton) {
  const struct {
    const char* what;
    int button;
    // What the hook answers when the set-up asks for the web tool to be opened. False makes that
    // fail, which adds a second alert and a log line but still ends the process.
    bool browserOpens;
    std::vector<Shown> laterAlerts;
  } buttons[] = {
      {"close", Alerts::kDefaultButton, true, {}},
      {"web tool", Alerts::kAlternateButton, true, {}},
      {"web tool refused",
       Alerts::kAlternateButton,
       false,
       {{"errorDialogTitle", "userSiteFailMessage", false}}},
  };
  for (const bool automatic : {true, false}) {
    for (const auto& b : buttons) {
      SCOPED_TRACE(std::string(b.what) + (automatic ? " automatic" : " dialog"));
      LoginRig rig(kMorvane);
      if (automatic) rig.storeCredentials();
      rig.cloud.account().FailNext("login", AccountFault::Status(124));
      // The answer has to be queued before the login, because the alert is answered while
      // loginWithAuto is still running.
      rig.cloud.alerts().answerNext(b.button);
      rig.cloud.serverHooks().opens = b.browserOpens;
      if (!automatic) rig.typeAndLogIn();

      // True in both rounds: without stored credentials the automatic login is skipped and the
      // typed login meets the refusal instead.
      EXPECT_FALSE(rig.setup.loginWithAuto(true));
      std::vector<Shown> expected = {{"errorDialogTitle", "useOtherErrorMessage", false}};
      expected.insert(expected.end(), b.laterAlerts.begin(), b.laterAlerts.end());
      expectAlerts(rig.cloud, expected);
      const AlertRequest useOther = rig.cloud.alerts().shown().front();
      EXPECT_EQ(useOther.defaultButtonKey, "closeButtonMessageText");
      EXPECT_EQ(useOther.alternateButtonKey, "useWebToolMessageText");
      // Escape acts as the close button, so dismissing the alert never opens the browser.
      EXPECT_EQ(useOther.escapeButton, std::optional<int>(Alerts::kDefaultButton));
      EXPECT_TRUE(rig.cloud.log().contains("[M-30000]Failed:Server::login:password:[status=124]"));
      // Counts attempts, not successes: the "web tool refused" case also expects one.
      EXPECT_EQ(rig.cloud.serverHooks().opened.size(), b.button == Alerts::kAlternateButton ? 1u : 0u);
      EXPECT_EQ(rig.cloud.log().contains("[M-00070]Failed:Server::redirectLoginView:"),
                !b.laterAlerts.empty());
      EXPECT_EQ(rig.cloud.exits(), std::vector<int>{-1});
      EXPECT_EQ(rig.loginSession.runs(), automatic ? 0 : 1);
      // The login was refused, so there is neither a later set-up request nor a logout.
      EXPECT_EQ(rig.cloud.calls(), Calls{"login"});
    }
  }
}

// Each server step of the set-up refused: its log line and alert, the logout, and no later call.
TEST(AccountSetupTest, EachRefusedServerStepEndsTheSetUp) {
  const struct {
    // The last request expected before the logout. The three account status cases name
    // getContractInfo too, because that request succeeds and its content is what stops the set-up.
    std::string call;
    std::function<void(LoginRig&)> refuse;
    // Null for the stopped and closed accounts: checkContract() shows their alert directly,
    // without endSetUp and its log line.
    const char* logged;
    Shown alert;
    // updateToolbar() runs between getBaseSettingInfo and getDeviceName, so it is true only for
    // the two steps after that point.
    bool toolbarUpdated;
  } steps[] = {
      {"getContractInfo",
       [](LoginRig& rig) { rig.cloud.account().FailNext("getContractInfo", AccountFault::Status(9)); },
       "[M-00031]Failed:Server::getContractInfo[status=9]",
       {"errorDialogTitle", "getContractInfoFailMessage", false},
       false},
      {"getContractInfo",
       [](LoginRig& rig) { rig.cloud.updateProfile([](auto& p) { p.accountStatus = 2; }); },
       nullptr,
       {"confirmDialogTitle", "accountStopMessage", false},
       false},
      {"getContractInfo",
       [](LoginRig& rig) { rig.cloud.updateProfile([](auto& p) { p.accountStatus = 3; }); },
       nullptr,
       {"errorDialogTitle", "accountCloseMessage", false},
       false},
      {"getContractInfo",
       [](LoginRig& rig) { rig.cloud.updateProfile([](auto& p) { p.accountStatus = 7; }); },
       "[]Invalid account status",
       {"errorDialogTitle", "fatalErrorMessage", false},
       false},
      {"getStorageServerInfo",
       [](LoginRig& rig) { rig.cloud.account().FailNext("getStorageServerInfo", AccountFault::Status(9)); },
       "[M-00030]Failed:Server::getStorageServerInfo[status=9]",
       {"errorDialogTitle", "getStorageServerInfoFailMessage", false},
       false},
      {"getStorageTicket",
       [](LoginRig& rig) { rig.cloud.account().FailNext("getStorageTicket", AccountFault::Status(9)); },
       "[M-00032]Failed:Server::getStorageTicket[status=9]",
       {"errorDialogTitle", "getStorageTicketFailMessage", false},
       false},
      {"getBaseSettingInfo",
       [](LoginRig& rig) { rig.cloud.account().FailNext("getBaseSettingInfo", AccountFault::Status(9)); },
       "[M-00035]Failed:Server::getBaseSettingInfo[status=9]",
       {"errorDialogTitle", "getBaseSettingInfoFailMessage", false},
       false},
      {"getDeviceName",
       [](LoginRig& rig) { rig.cloud.account().FailNext("getDeviceName", AccountFault::Status(9)); },
       "[M-00033]Failed:Server::getDeviceName[status=9]",
       {"errorDialogTitle", "getDeviceNameFailMessage", false},
       true},
      {"getSecretKey",
       [](LoginRig& rig) { rig.cloud.account().FailNext("getSecretKey", AccountFault::Status(9)); },
       "[M-00032]Failed:Server::getSecretKey[status=9]",
       {"errorDialogTitle", "getStorageTicketFailMessage", false},
       true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.alert.message.toStdString());
    LoginRig rig(kMorvane);
    rig.storeCredentials();
    step.refuse(rig);

    EXPECT_FALSE(rig.setup.loginWithAuto(true));
    if (step.logged) {
      EXPECT_TRUE(rig.cloud.log().contains(step.logged)) << rig.cloud.log().lines().join("\n").toStdString();
    }
    expectAlerts(rig.cloud, {step.alert});
    EXPECT_EQ(rig.cloud.exits(), std::vector<int>{-1});
    // One logout is expected in each case, even for account status 7, where checkContract() calls
    // logout() and endSetUp() then calls it again: the second call must not send another request.
    EXPECT_EQ(rig.cloud.callsAfter(step.call), Calls{"logout"});
    EXPECT_EQ(rig.features->calls.count("updateToolbar"), step.toolbarUpdated ? 1 : 0);
    EXPECT_FALSE(Server::sharedInstance().loginFlag());
    // The local folders are made after the last of these steps, so none may exist yet.
    EXPECT_FALSE(rig.isLocalFolder("Documents"));
  }
}

// A device identifier that cannot name a folder ends the set-up before any /Settings path is made.
TEST(AccountSetupTest, ADeviceIdentifierThatIsNoFolderNameEndsTheSetUp) {
  const struct {
    // The identifier the client holds before the login. A null string selects the case where none
    // is stored and the service issues none; the one with a NUL byte is built with an explicit
    // length of 3, as the text would otherwise end after "a".
    QString stored;
    const char* logged;  // percent-encoded, so that no text of the server's starts a log line
  } cases[] = {
      {QString(), "[]Invalid device identifier[]"},
      {"../other", "[]Invalid device identifier[..%2Fother]"},
      {".", "[]Invalid device identifier[.]"},
      {"..", "[]Invalid device identifier[..]"},
      {"a/b", "[]Invalid device identifier[a%2Fb]"},
      {"a\n[AppDelegate.cpp:1] []forged",
       "[]Invalid device identifier[a%0A%5BAppDelegate.cpp%3A1%5D%20%5B%5Dforged]"},
      {QString::fromUtf8("a\0b", 3), "[]Invalid device identifier[a%00b]"},
      {"tab\there", "[]Invalid device identifier[tab%09here]"},
  };
  for (const auto& [stored, logged] : cases) {
    SCOPED_TRACE(stored.toUtf8().toPercentEncoding().toStdString());
    LoginRig rig(kMorvane);
    rig.storeCredentials();
    if (stored.isNull()) {
      // A login reply that issues no identifier while the client has none.
      rig.cloud.account().FailNext(
          "login", AccountFault::Body(R"({"status":1,"authKey":"AK1","expiration":"20991231000000"})"));
      // The contract reply is replaced as well and carries no identifier either. Its status and
      // accountStatus of 1 let checkContract() pass, so that the set-up gets as far as the
      // identifier check.
      rig.cloud.account().FailNext("getContractInfo",
                                   AccountFault::Body(R"({"status":1,"accountStatus":1})"));
    } else {
      ShellTestCloud::storeSecret("deviceID", stored);
    }

    EXPECT_FALSE(rig.setup.loginWithAuto(true));
    EXPECT_TRUE(rig.cloud.log().contains(logged)) << rig.cloud.log().lines().join("\n").toStdString();
    expectAlerts(rig.cloud, {{"errorDialogTitle", "fatalErrorMessage", false}});
    EXPECT_EQ(rig.cloud.exits(), std::vector<int>{-1});
    // The check sits directly behind the contract, before the storage server is asked for.
    EXPECT_EQ(rig.cloud.callsAfter("getContractInfo"), Calls{"logout"});
    // No request at all reached the storage, so the identifier was never used in a cloud path.
    EXPECT_EQ(rig.cloud.cloud().Morvane().Requests().size(), 0u);
  }
}

TEST(AccountSetupTest, ALocalFolderThatIsAFileEndsTheSetUpBeforeTheCloudFolders) {
  // One folder from the start of localFolders() and one near its end. Both come before "Videos",
  // which therefore must not exist after either failure.
  for (const char* taken : {"Sync", "Music"}) {
    SCOPED_TRACE(taken);
    LoginRig rig(kMorvane);
    rig.storeCredentials();
    // A file takes the folder's name, so makeLocalFolder() finds a path that exists but is no
    // folder. No system error belongs to that, which is why the log shows "(null)".
    QFile file(rig.cloud.homePath(taken));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    EXPECT_FALSE(rig.setup.loginWithAuto(true));
    EXPECT_TRUE(
        rig.cloud.log().contains("[M-00013]Failed:NSFileManager::createDirectoryAtPath:"
                                 "withIntermediateDirectories:attributes:error:[(null)]"));
    expectAlerts(rig.cloud, {{"errorDialogTitle", "makeInitialFolderFailMessage", false}});
    EXPECT_EQ(rig.cloud.exits(), std::vector<int>{-1});
    EXPECT_EQ(rig.cloud.callsAfter("getSecretKey"), Calls{"logout"});
    // makeCloudFolders() runs only after every local folder is in place, so the cloud root is
    // still empty.
    EXPECT_TRUE(rig.cloudNames("/").isEmpty());
    EXPECT_FALSE(rig.isLocalFolder("Videos"));
  }
}

TEST(AccountSetupTest, ARefusedCloudListingOrFolderEndsTheSetUp) {
  const struct {
    const char* operation;
    const char* logged;
  } cases[] = {{"list", "[M-00013]Failed:Storage::getList:["}, {"mkdir", "[M-00013]Failed:Storage::mkdir:["}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    LoginRig rig(kMorvane);
    rig.storeCredentials();
    // The backend's login has to succeed for this fault to be met: the first listing is that of
    // "/", and the first mkdir is for a folder missing from it.
    rig.cloud.cloud().Morvane().FailNext(c.operation, 500);

    EXPECT_FALSE(rig.setup.loginWithAuto(true));
    EXPECT_TRUE(rig.cloud.log().contains(c.logged));
    expectAlerts(rig.cloud, {{"errorDialogTitle", "makeInitialFolderFailMessage", false}});
    EXPECT_EQ(rig.cloud.exits(), std::vector<int>{-1});
    EXPECT_EQ(rig.cloud.callsAfter("getSecretKey"), Calls{"logout"});
    EXPECT_TRUE(rig.isLocalFolder("Videos"));  // the local folders came first
    EXPECT_FALSE(Server::sharedInstance().loginFlag());
  }
}

TEST(AccountSetupTest, BaseSettingsLeaveOutLocalFoldersButNeverCloudOnes) {
  const struct {
    const char* setting;
    // The home folder that localFolders() leaves out when the setting's value is "disable".
    const char* missing;
  } cases[] = {{"sync", "Sync"}, {"file_camera_sync", "CameraUpload"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    LoginRig rig(kMorvane);
    rig.storeCredentials();
    rig.cloud.updateProfile([&](auto& p) { p.baseSettings.push_back({c.setting, "disable"}); });

    ASSERT_TRUE(rig.setup.loginWithAuto(true));
    EXPECT_FALSE(QFileInfo::exists(rig.cloud.homePath(c.missing)));
    EXPECT_TRUE(rig.isLocalFolder("Documents"));
    // makeCloudFolders() does not look at the base settings, so the cloud root holds all ten
    // folders, the disabled one's counterpart included.
    EXPECT_EQ(rig.cloudNames("/"), kRootNames);
  }
}

TEST(AccountSetupTest, ACloudRootEntryThatIsAFileCountsAsPresent) {
  LoginRig rig(kMorvane);
  rig.storeCredentials();
  // The listing's entry gives "/" + "Music", which equals the wanted path, so mkInitFolders skips
  // it without looking at its kind.
  rig.cloud.model().SeedFile(rig.cloud.model().RootFolder(), u"Music", "not a folder");

  ASSERT_TRUE(rig.setup.loginWithAuto(true));
  QStringList expected = kRootFolders;
  expected.removeOne("/Music");
  // Nine root folders remain to be made; mid() cuts off the folders made below /Settings after
  // them.
  EXPECT_EQ(rig.madeCloudFolders().mid(0, expected.size()), expected);
  // No trailing slash: the entry is still the file and was not replaced by a folder.
  EXPECT_TRUE(rig.cloudNames("/").contains("Music"));
}

// Seeded where unset and written to the file at once, before the next step can end the process.
TEST(AccountSetupTest, BandLimitsAreSeededOnlyWhereUnsetAndWritten) {
  LoginRig rig(kMorvane);
  rig.storeCredentials();
  // Lower than this backend's default of 512, so the test also shows that an existing value is
  // kept and not raised to the limit.
  UserDefaults::standardUserDefaults().setObject(QStringLiteral("100"), "uploadBandLimitValue");
  // getBaseSettingInfo is the first request after storeBandLimitDefaults(), so the set-up ends
  // with the defaults just stored. Only the synchronize() in that function can be relied on to
  // have written them.
  rig.cloud.account().FailNext("getBaseSettingInfo", AccountFault::Status(9));

  EXPECT_FALSE(rig.setup.loginWithAuto(true));
  EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("uploadBandLimitValue"), "100");
  // The file itself: another store on it would share this process's unwritten changes.
  const QVariantMap onDisk = Plist::readFile(UserDefaults::standardFilePath()).toMap();
  EXPECT_EQ(onDisk.value("uploadBandLimitValue").toString(), "100");
  EXPECT_EQ(onDisk.value("downloadBandLimitValue").toString(), "512");
}

}  // namespace
}  // namespace kc
