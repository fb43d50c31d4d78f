// The start-up against the whole fake service through the real backends: the registered
// defaults, the terms of use only until agreed, the installation key, the login, the first
// window unless started at login, the timers the account's base settings allow, and the status
// item.
#include "AppDelegate.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "AgreementWinController.h"
#include "AppLog.h"
#include "LoginWinController.h"
#include "OnlineGuard.h"
#include "QtTestPrinters.h"
#include "backup/BackupManager.h"
#include "testsupport/AlertKeys.h"
#include "testsupport/FirstStartTestCloud.h"
#include "testsupport/ScriptedModalSession.h"
#include "testsupport/ShellFeatureRecorder.h"

namespace kc {
namespace {

// Given to the fake service when the fixture makes it, so every test in this file runs against an
// account of this same storage type.
constexpr int kStorageType = 2;
// The feature calls left by a start that ends at the terms or at the login dialog with status 0,
// in this order. The tests compare the whole list, so it also shows that no toolbar update,
// window, timer or status item came before the quit.
const QStringList kQuitSteps = {"stopTimers", "closeWindowsForQuit", "removeStatusItem"};
// One constant for both the injected fault and the request count, so the two can't drift apart.
const QString kTermsPath = "/kestrumcloud/agreement.txt";

using testing::FirstStartTestCloud;

// Members are destroyed in reverse order, so delegate_ goes first, while the scripted sessions it
// points to and the fake service still exist. Keep it declared last.
class AppDelegateStartUpTest : public ::testing::Test {
 protected:
  // Registers the defaults, builds the delegate and puts scripted sessions in place of both
  // dialogs. It launches nothing: a test first arranges its dialog scripts and then calls
  // applicationDidFinishLaunching() itself. Stored defaults and account settings must be in place
  // before that launch.
  AppDelegate& makeDelegate(bool launchedAsLoginItem = false) {
    AppDelegate::initialize();
    delegate_.emplace(features_, launchedAsLoginItem);
    delegate_->agreementWinController().setSession(&terms_);
    delegate_->loginWinController().setSession(&login_);
    return *delegate_;
  }
  // The user quits at the login dialog after it showed.
  void quitAtTheLoginDialog() {
    // Runs inside the launch, while the dialog's session is on. The view is copied before the
    // cancel, so the tests see what the user saw; if the dialog never shows, shownLogin_ stays
    // empty.
    login_.then([this] {
      shownLogin_ = delegate_->loginWinController().view();
      delegate_->loginWinController().cancelButtonAction();
    });
  }
  // Changes only a setting the fake profile already lists. An unknown id matches nothing and
  // leaves the profile as it was, without an error.
  void setBaseSetting(const std::string& id, const std::string& value) {
    cloud_.web().Handler().UpdateProfile([&](fakecloud::AccountProfile& profile) {
      for (auto& [settingId, status] : profile.baseSettings)
        if (settingId == id) status = value;
    });
  }
  QStringList alerts() { return testing::alertKeys(cloud_.alerts()); }
  // Reads the key back from the stored defaults instead of asking Crypt for its current one, so
  // the tests check what the next start will find. It gives an empty string while no key is
  // stored.
  static QString storedKey() {
    return Crypt::sharedInstance().decryptWithInitKey(UserDefaults::standardUserDefaults().dataForKey("key"));
  }

  FirstStartTestCloud cloud_{kStorageType};
  // Shared with the delegate, so the test can read and clear the recorded calls while the delegate
  // goes on adding to them.
  std::shared_ptr<testing::ShellFeatureRecorder> features_ =
      std::make_shared<testing::ShellFeatureRecorder>();
  testing::ScriptedModalSession terms_;
  testing::ScriptedModalSession login_;
  std::optional<LoginWinController::View> shownLogin_;
  // Optional because the delegate is built late, after a test has prepared the defaults it will
  // start from.
  std::optional<AppDelegate> delegate_;
};

TEST_F(AppDelegateStartUpTest, InitializeRegistersTheDefaults) {
  AppDelegate::initialize();
  // Checked after initialize() alone, with no delegate made: the defaults must be readable before
  // any other part of the start asks for them. The false agreementFlag is what makes a first start
  // show the terms.
  const struct {
    const char* key;
    QVariant value;
  } registered[] = {
      {"agreementFlag", false},     {"firstRestoreFlag", false},    {"showToolbar", true},
      {"showAddressbar", true},     {"showPreview", true},          {"displayDesktopMessage", true},
      {"useMonochromeIcon", false}, {"fileTabView", "listViewTab"}, {"userPathInfoList", QVariantList()},
      {"backupFlag", true},         {"backupInterval", "24"},
  };
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  for (const auto& [key, value] : registered) EXPECT_EQ(defaults.objectForKey(key), value) << key;
}

// A first start: the terms from the service, agreed; a new installation key; the login dialog
// with an editable, empty ID, where the user logs in; the account set up on the fake; then the
// first window, the five timers and the status item. Then the quit logs everything out.
TEST_F(AppDelegateStartUpTest, AFirstStartAgreesLogsInAndSetsTheAccountUp) {
  AppDelegate& delegate = makeDelegate();
  // Both scripts are set before the launch because the launch runs the dialogs within its own
  // call. A script that never runs checks nothing itself, but the flags tested after the launch
  // would then fail.
  terms_.then([&] {
    EXPECT_EQ(delegate.agreementWinController().text(), QString("Kestrum Cloud terms of use.\n"));
    delegate.agreementWinController().agreeButtonAction();
  });
  login_.then([&] {
    LoginWinController& login = delegate.loginWinController();
    EXPECT_TRUE(login.view().loginIDEditable);
    EXPECT_EQ(login.view().loginID, "");
    login.setLoginID(FirstStartTestCloud::kLoginID);
    login.setPassword(FirstStartTestCloud::kPassword);
    login.loginButtonAction();
  });
  // Starts before the launch, since the version line is written during it.
  AppLog::Capture log;

  delegate.applicationDidFinishLaunching();

  EXPECT_TRUE(alerts().isEmpty()) << alerts().join('\n').toStdString();
  EXPECT_TRUE(cloud_.exits().empty());
  EXPECT_TRUE(log.contains("Tool Version : 1.0.0"));
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  EXPECT_TRUE(defaults.boolForKey("agreementFlag"));
  EXPECT_TRUE(QRegularExpression("^[0-9A-Fa-f]{32}$").match(storedKey()).hasMatch())
      << storedKey().toStdString();
  EXPECT_TRUE(Server::sharedInstance().loginFlag());
  const QString deviceID = Crypt::sharedInstance().decrypt(defaults.dataForKey("deviceID"));
  // Stops the test here if there is no ID: the folder paths below are built from it and would mean
  // nothing without it.
  ASSERT_FALSE(deviceID.isEmpty());
  for (const QString& folder : {"/Settings/" + deviceID + "/import", "/Settings/" + deviceID + "/restore"})
    EXPECT_TRUE(cloud_.cloud().Model().FindPath(folder.toStdU16String())) << folder.toStdString();
  // The whole list is compared, so the order counts too: the toolbar, the window, the five timers,
  // and the status item last.
  EXPECT_EQ(features_->calls, (QStringList{"updateToolbar", "newWindowMenuAction", "startTimer Sync",
                                           "startTimer NetworkCheck", "startTimer UpdateCheck",
                                           "startTimer DailyCheck", "startTimer Backup", "showStatusItem"}));
  EXPECT_EQ(delegate.state().firstContractCheck, true);
  // The sync reaches the delegate's state through the hooks the start-up installed.
  SyncManager::sharedInstance().updateMenuItem();
  EXPECT_EQ(delegate.state().syncMode, 3);

  // A termination signal: the backend, then the account log out.
  delegate.quitWithoutQuestions();
  // The fake records the exit status instead of ending the process, which is why the checks after
  // a quit can still run. One entry means that one exit was asked for.
  EXPECT_EQ(cloud_.exits(), std::vector<int>{0});
  EXPECT_FALSE(Server::sharedInstance().storageLoginFlag());
  // Exactly one logout request: a quit that logged out twice would fail here, as would one that
  // only cleared its local flags.
  EXPECT_EQ(cloud_.web().CountOf("logout"), 1u);
  EXPECT_TRUE(alerts().isEmpty());
}

// NotShown covers two ways of not seeing the dialog: the terms were agreed before, or their page
// could not be fetched.
enum class TermsAnswer { NotShown, Agree, Disagree };

// One row of the table: the state before the start and the user's answer, then the outcome.
// Without a pageFault the fake serves its normal terms page.
struct TermsCase {
  const char* name;
  bool agreedBefore;
  std::optional<fakecloud::AccountFault> pageFault;
  TermsAnswer answer;
  // What follows.
  bool loginDialogShown;
  QStringList alerts;
  // Also 0 for the cases that get past the terms, because the test then quits at the login dialog.
  int exitStatus;
};

// Found by googletest through the namespace of the type, so a failure names the case instead of
// dumping the bytes of the struct.
void PrintTo(const TermsCase& c, std::ostream* out) { *out << c.name; }

class TermsStepTest : public AppDelegateStartUpTest, public ::testing::WithParamInterface<TermsCase> {};

// The terms are fetched and shown only while not agreed; only agreeing leads on; a page that
// cannot be fetched ends the start with a failure status before anything else is done.
TEST_P(TermsStepTest, TheTermsStep) {
  const TermsCase& c = GetParam();
  if (c.agreedBefore) {
    // A stored value wins over the registered false, so makeDelegate() registering the defaults
    // afterwards doesn't bring the terms back.
    UserDefaults::standardUserDefaults().setBool(true, "agreementFlag");
    UserDefaults::standardUserDefaults().synchronize();
  }
  // For the case agreed before, this fault must stay unused: the start succeeds with the page down
  // because it never asks for it.
  if (c.pageFault) cloud_.web().FailNext(kTermsPath.toStdString(), *c.pageFault);
  AppDelegate& delegate = makeDelegate();
  if (c.answer == TermsAnswer::Agree)
    terms_.then([&] { delegate.agreementWinController().agreeButtonAction(); });
  if (c.answer == TermsAnswer::Disagree)
    terms_.then([&] { delegate.agreementWinController().notAgreeButtonAction(); });
  if (c.loginDialogShown) quitAtTheLoginDialog();

  delegate.applicationDidFinishLaunching();

  // Exactly one request when not yet agreed, also after a dropped connection, so the fetch is not
  // retried.
  EXPECT_EQ(cloud_.web().CountOf(kTermsPath.toStdString()), c.agreedBefore ? 0u : 1u);
  EXPECT_EQ(terms_.runs(), c.answer == TermsAnswer::NotShown ? 0 : 1);
  EXPECT_EQ(login_.runs(), c.loginDialogShown ? 1 : 0);
  EXPECT_EQ(alerts(), c.alerts);
  EXPECT_EQ(cloud_.exits(), std::vector<int>{c.exitStatus});
  // Past the terms, the installation key is made; otherwise nothing.
  EXPECT_EQ(!storedKey().isEmpty(), c.loginDialogShown);
  // The flag must be stored exactly when the start got past the terms; a refusal or a failed fetch
  // leaves it false, and the next start asks again.
  EXPECT_EQ(UserDefaults::standardUserDefaults().boolForKey("agreementFlag"), c.loginDialogShown);
  // Disagreeing exits with 0 and goes through the normal quit steps although no login dialog was
  // shown. A failed fetch exits with its own status and calls none of the features.
  EXPECT_EQ(features_->calls, c.exitStatus == 0 ? kQuitSteps : QStringList());
  // Cancelling the login dialog must not send a login request.
  EXPECT_EQ(cloud_.web().CountOf("login"), 0u);
}

// The last argument names each test after its case. Such names must be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    , TermsStepTest,
    ::testing::Values(TermsCase{"AgreedBeforeWhileThePageIsDown",
                                true,
                                fakecloud::AccountFault::Drop(),
                                TermsAnswer::NotShown,
                                true,
                                {},
                                0},
                      TermsCase{"Agreed", false, std::nullopt, TermsAnswer::Agree, true, {}, 0},
                      TermsCase{"Disagreed", false, std::nullopt, TermsAnswer::Disagree, false, {}, 0},
                      TermsCase{"PageNotFound",
                                false,
                                fakecloud::AccountFault::Body("Not Found", 404),
                                TermsAnswer::NotShown,
                                false,
                                {"errorDialogTitle/downloadAgreementFailMessage/ok"},
                                AgreementWinController::kFetchFailedExitStatus},
                      TermsCase{"PageDropped",
                                false,
                                fakecloud::AccountFault::Drop(),
                                TermsAnswer::NotShown,
                                false,
                                {"errorDialogTitle/downloadAgreementFailMessage/ok"},
                                AgreementWinController::kFetchFailedExitStatus}),
    [](const ::testing::TestParamInfo<TermsCase>& info) { return std::string(info.param.name); });

// DecryptsToEmpty is an entry that exists but yields no usable key. The start must treat it like
// None and make a new key.
enum class StoredKey { None, DecryptsToEmpty, Valid };

struct KeyCase {
  const char* name;
  StoredKey stored;
  // The login dialog's ID afterwards: the stored one only while its key is still the same.
  QString shownLoginID;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class InstallationKeyTest : public AppDelegateStartUpTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(InstallationKeyTest, TheInstallationKey) {
  const KeyCase& c = GetParam();
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  Crypt& crypt = Crypt::sharedInstance();
  defaults.setBool(true, "agreementFlag");
  // With no key stored yet, this makes one and writes it to the defaults, as an earlier start
  // would have done.
  if (c.stored == StoredKey::Valid) crypt.loadWorkingKey(defaults);
  if (c.stored == StoredKey::DecryptsToEmpty) {
    // The login ID below is encrypted under this working key, while the defaults receive only the
    // empty entry. The new start therefore can't read the ID back, and the dialog must come up
    // empty and editable.
    crypt.setKey("00000000000000000000000000000001");
    defaults.setObject(crypt.encryptWithInitKey(""), "key");
  }
  // Must come before the reset below, as encrypting needs the working key set above.
  if (c.stored != StoredKey::None)
    defaults.setObject(crypt.encrypt(FirstStartTestCloud::kLoginID), "loginID");
  defaults.synchronize();
  // Taken before the launch, to prove that a valid key is kept and not replaced. A new key would
  // make the stored login ID unreadable.
  const QString keyBefore = c.stored == StoredKey::Valid ? storedKey() : QString();
  Crypt::resetSharedInstance();  // a new start knows no key
  AppDelegate& delegate = makeDelegate();
  quitAtTheLoginDialog();

  delegate.applicationDidFinishLaunching();

  const QString key = storedKey();
  EXPECT_TRUE(QRegularExpression("^[0-9A-Fa-f]{32}$").match(key).hasMatch()) << key.toStdString();
  if (c.stored == StoredKey::Valid) {
    EXPECT_EQ(key, keyBefore);
  }
  // The key in use and the stored one must agree, or what this run encrypts could not be read by
  // the next.
  EXPECT_EQ(Crypt::sharedInstance().key(), key);
  // Guards the dereferences below; it is empty if the login dialog never ran its script.
  ASSERT_TRUE(shownLogin_);
  EXPECT_EQ(shownLogin_->loginID, c.shownLoginID);
  // The ID can be typed only when none was restored: a known ID is shown locked.
  EXPECT_EQ(shownLogin_->loginIDEditable, c.shownLoginID.isEmpty());
  EXPECT_EQ(cloud_.exits(), std::vector<int>{0});
  EXPECT_EQ(features_->calls, kQuitSteps);
}

INSTANTIATE_TEST_SUITE_P(, InstallationKeyTest,
                         ::testing::Values(KeyCase{"None", StoredKey::None, ""},
                                           KeyCase{"DecryptsToEmpty", StoredKey::DecryptsToEmpty, ""},
                                           KeyCase{"Valid", StoredKey::Valid, FirstStartTestCloud::kLoginID}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

// A command refused offline (Resume Sync, a window's action) has the connection checked at once.
TEST_F(AppDelegateStartUpTest, ACommandRefusedOfflineHasTheNetworkCheckedAtOnce) {
  // With the terms agreed and the credentials stored, the start logs in without a dialog. The
  // reset that follows makes it load its key from the defaults, as a new process would.
  FirstStartTestCloud::storeAgreedCredentials();
  Crypt::resetSharedInstance();
  AppDelegate& delegate = makeDelegate();
  delegate.applicationDidFinishLaunching();
  // Drops the calls of the start itself, so that the lists below hold only what the guard causes.
  features_->calls.clear();
  delegate.state().onlineFlag = false;

  EXPECT_FALSE(onlineGuard(delegate.state()));

  EXPECT_EQ(features_->calls, QStringList{"checkNetworkNow"});
  EXPECT_EQ(alerts(), QStringList{"errorDialogTitle/offlineErrorMessage/ok"});
  delegate.state().onlineFlag = true;
  EXPECT_TRUE(onlineGuard(delegate.state()));
  // Still the single entry from the refusal: a command let through online asks for no further
  // check.
  EXPECT_EQ(features_->calls, QStringList{"checkNetworkNow"});
}

// baseSettings overrides single settings of the fake account; an empty list leaves them as the
// fake has them. calls is the complete expected list, in order.
struct LaunchCase {
  const char* name;
  bool launchedAsLoginItem;
  std::vector<std::pair<std::string, std::string>> baseSettings;
  QStringList calls;
  const char* logLine;
};

void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

class LaunchTest : public AppDelegateStartUpTest, public ::testing::WithParamInterface<LaunchCase> {};

// After the automatic login: the first window unless started at login, the timers the base
// settings allow, the status item; started at login, the window after all where no tray shows it.
TEST_P(LaunchTest, WindowTimersAndStatusItem) {
  const LaunchCase& c = GetParam();
  FirstStartTestCloud::storeAgreedCredentials();
  Crypt::resetSharedInstance();
  // Set before the launch, because the start decides from these settings which timers to run.
  for (const auto& [id, value] : c.baseSettings) setBaseSetting(id, value);
  AppDelegate& delegate = makeDelegate(c.launchedAsLoginItem);
  AppLog::Capture log;

  delegate.applicationDidFinishLaunching();

  // The stored credentials must be enough; the login dialog never comes up.
  EXPECT_EQ(login_.runs(), 0);
  EXPECT_TRUE(cloud_.exits().empty());
  EXPECT_EQ(features_->calls, c.calls);
  // The filter finds both forms of the line, since "not keyAELaunchedAsLogInItem" contains the
  // other. The "[]" put before the expected ending tells them apart: "[]keyAE..." does not match a
  // line ending in "[]not keyAE...".
  const QStringList lines = log.lines().filter("keyAELaunchedAsLogInItem");
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].endsWith(QString("[]") + c.logLine)) << lines[0].toStdString();
  EXPECT_EQ(BackupManager::sharedInstance().hooks().browser, features_->backupBrowser)
      << "the backup reaches the cloud file windows through the features";
}

// The order matters for the cases below, which cut this list by position: mid(1) drops Sync, and
// mid(0, 4) keeps the first four and so drops Backup.
const QStringList kAllTimers = {"startTimer Sync", "startTimer NetworkCheck", "startTimer UpdateCheck",
                                "startTimer DailyCheck", "startTimer Backup"};

// Only the starts at login end with openWindowWithoutTray, as they opened no window earlier. Each
// disabled setting takes away exactly one timer and leaves the rest of the sequence alone.
INSTANTIATE_TEST_SUITE_P(
    , LaunchTest,
    ::testing::Values(LaunchCase{"ByTheUser",
                                 false,
                                 {},
                                 QStringList{"updateToolbar", "newWindowMenuAction"} + kAllTimers +
                                     QStringList{"showStatusItem"},
                                 "not keyAELaunchedAsLogInItem"},
                      LaunchCase{"AtLogin",
                                 true,
                                 {},
                                 QStringList{"updateToolbar"} + kAllTimers +
                                     QStringList{"showStatusItem", "openWindowWithoutTray"},
                                 "keyAELaunchedAsLogInItem"},
                      LaunchCase{"FileSyncDisabled",
                                 true,
                                 {{"file_sync", "disable"}},
                                 QStringList{"updateToolbar"} + kAllTimers.mid(1) +
                                     QStringList{"showStatusItem", "openWindowWithoutTray"},
                                 "keyAELaunchedAsLogInItem"},
                      LaunchCase{"ConfigurationDisabled",
                                 true,
                                 {{"configuration", "disable"}},
                                 QStringList{"updateToolbar"} + kAllTimers.mid(0, 4) +
                                     QStringList{"showStatusItem", "openWindowWithoutTray"},
                                 "keyAELaunchedAsLogInItem"}),
    [](const ::testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kc
