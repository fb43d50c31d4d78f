/*
 * Runs the shared Server over real HTTP against an account server inside the test process, with
 * the alerts, the process exit, the main queue and the hooks replaced by recorders. Stops, alerts
 * and exits land in one event list, so a test can check their order as well as their presence.
 * Faults queued with FailNext replace the answers to the next requests of a call, and the request
 * log shows what was sent. restart() imitates a new start of the application: the session is gone
 * while the stored defaults remain.
 */
#include "Server.h"

#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "AccountWebServer.h"
#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "Crypt.h"
#include "Dispatch.h"
#include "Host.h"
#include "ProcessExit.h"
#include "QtTestPrinters.h"
#include "StorageError.h"
#include "TestEnvironment.h"
#include "Tokens.h"
#include "UnreachableNetwork.h"
#include "UserDefaults.h"
#include "testsupport/NoSessionBus.h"

namespace kc {
namespace {

using fakecloud::AccountFault;
using Events = std::vector<std::string>;
using namespace std::chrono_literals;

const QString kLoginID = "kcuser";
const QString kPassword = "kcpass";

// Alerts that note each message key in the test's event list and answer from a script.
class RecordingAlerts : public Alerts {
 public:
  explicit RecordingAlerts(std::function<void(const std::string&)> record) : record_(std::move(record)) {}
  // Answers are used up in order, one for each alert; an alert beyond the script gets the default
  // button.
  void answerNext(int button) {
    std::lock_guard lock(mutex_);
    answers_.push_back(button);
  }
  int runModal(const AlertRequest& request) override {
    // Recorded before mutex_ is taken, so the callback, which takes a lock of its own, does not
    // run under this one.
    record_("alert:" + request.messageKey.toStdString());
    std::lock_guard lock(mutex_);
    if (answers_.empty()) return kDefaultButton;
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

 private:
  std::function<void(const std::string&)> record_;
  std::mutex mutex_;
  std::deque<int> answers_;
};

// Records the stops as events and the pages opened; answers the opening as told.
class RecordingServerHooks : public ServerHooks {
 public:
  explicit RecordingServerHooks(std::function<void(const std::string&)> record)
      : record_(std::move(record)) {}
  void cancelFolderSync() override { record_("cancelSync"); }
  void cancelStorageOperations() override { record_("cancelStorage"); }
  bool openURL(const QUrl& url) override {
    // Noted even when openAnswer refuses the opening, so a refused page still counts in `opened`
    // and can be read.
    opened.push_back(url.toLocalFile());
    return openAnswer;
  }

  std::vector<QString> opened;
  bool openAnswer = true;

 private:
  std::function<void(const std::string&)> record_;
};

// The fixture owns both ends of the conversation. Process-wide objects are pointed at its members
// in the constructor and released in the destructor, since their callbacks hold `this`.
class ServerTest : public ::testing::Test {
 protected:
  ServerTest() : account_(model_) {
    EXPECT_TRUE(account_.Start());
    // The port is known only once the server has started, so the address is published here and not
    // in a member initializer.
    apiURL_.emplace("KESTRUM_INFO_userSiteWebAPIURL", account_.Url());
    account_.Handler().SetServerInfo([] { return std::string("127.0.0.1|41020|127.0.0.1|41021"); });
    Dispatch::setMainQueue(mainQueue_);
    Alerts::setCurrent(alerts_);
    // The recorded exit returns to its caller, so a login that would end the process still returns
    // its status to the test.
    ProcessExit::setHook([this](int status) { record("exit:" + std::to_string(status)); });
    // Comes last because it creates the shared Server and installs the hooks in it.
    restart();
  }
  // Callbacks into the fixture are removed before its members go away; the resets then keep this
  // test's session, settings and key from reaching the next test.
  ~ServerTest() override {
    ProcessExit::setHook({});
    Alerts::setCurrent(nullptr);
    Dispatch::setMainQueue(nullptr);
    Server::resetSharedInstance();
    UserDefaults::resetStandardUserDefaults();
    Crypt::resetSharedInstance();
    Bundle::resetMainBundle();
  }

  // A new start of the application: the defaults read again, the working key loaded, the
  // account client logged out.
  void restart() {
    // The defaults must be dropped before loadWorkingKey reads them, so that the key comes from
    // what was stored and not from memory. The new Server starts with ServerHooks::none(), hence
    // the hooks are installed again each time.
    Server::resetSharedInstance();
    UserDefaults::resetStandardUserDefaults();
    Crypt::resetSharedInstance();
    Bundle::resetMainBundle();
    Crypt::sharedInstance().loadWorkingKey(UserDefaults::standardUserDefaults());
    server().setHooks(hooks_);
  }

  static Server& server() { return Server::sharedInstance(); }
  static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
  // Reads with the working key in force now: a value stored under an earlier key does not come
  // back as its text.
  static QString decrypted(const QString& key) {
    return Crypt::sharedInstance().decrypt(defaults().dataForKey(key));
  }
  // The two-argument form, so a 124 raises the alert if loginFlag is set. Static, so that request
  // handlers and threads can call it without the fixture.
  static std::optional<Error> login() { return server().login(kLoginID, kPassword); }
  // The account server's status of a call: 1 after success, else its error's code.
  static int status(const std::optional<Error>& failure) {
    if (!failure) return 1;
    // Checked here so that each test comparing a failed status also checks the error's domain.
    EXPECT_EQ(failure->domain, StorageDomain::kServer);
    return failure->code;
  }
  template <typename T>
  static int status(const Result<T>& result) {
    return status(result.error());
  }

  // Events can come from a worker's login and from the thread that runs the alert, hence the lock.
  void record(const std::string& event) {
    std::lock_guard lock(eventsMutex_);
    events_.push_back(event);
  }
  // Empties the list as it reads it; calling it just before an action discards the events of the
  // set-up.
  Events takeEvents() {
    std::lock_guard lock(eventsMutex_);
    return std::exchange(events_, {});
  }
  // Reads the file after the call has returned, so the page must outlast the redirect. at() throws
  // if fewer pages were opened than the index asks for.
  QString openedPage(std::size_t index = 0) const {
    QFile file(hooks_->opened.at(index));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << hooks_->opened.at(index).toStdString();
    return QString::fromUtf8(file.readAll());
  }
  std::string field(const fakecloud::AccountRequest& request, const std::string& name) const {
    auto it = request.fields.find(name);
    return it == request.fields.end() ? "<none>" : it->second;
  }

  testing::TempHome home_;
  testing::NoSessionBus noSecretService_;  // the password stays in the settings file
  testing::ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
  // Must be declared before account_, which is constructed from it. The number 24680 comes back as
  // the session's orvantaCCode and as the code inside the decoded snack.
  fakecloud::AccountModel model_{24680, "kcuser"};
  fakecloud::AccountWebServer account_;
  // Optional because it can be filled only after the server has started. Tests may place another
  // ScopedEnv over the same variable to send calls elsewhere.
  std::optional<testing::ScopedEnv> apiURL_;
  std::shared_ptr<ManualMainQueue> mainQueue_ = std::make_shared<ManualMainQueue>();
  std::shared_ptr<RecordingAlerts> alerts_ =
      std::make_shared<RecordingAlerts>([this](const std::string& event) { record(event); });
  std::mutex eventsMutex_;
  Events events_;
  std::shared_ptr<RecordingServerHooks> hooks_ =
      std::make_shared<RecordingServerHooks>([this](const std::string& event) { record(event); });
};

// Makes the calls of a start-up in turn and compares what the session and the defaults hold with
// the server's own profile. A second start then shows that seeding does not overwrite a
// preference.
TEST_F(ServerTest, StartUpSequenceFillsTheSessionAndSeedsThePreferences) {
  account_.Handler().UpdateProfile([](fakecloud::AccountProfile& profile) {
    profile.storageServers.push_back({2, 1, "morvane.local", "127.0.0.1", 8443, "https"});
  });
  ASSERT_EQ(login(), std::nullopt);
  ASSERT_EQ(server().getContractInfo(), std::nullopt);
  ASSERT_EQ(server().getStorageServerInfo(), std::nullopt);
  ASSERT_EQ(server().getStorageTicket(), std::nullopt);
  ASSERT_EQ(server().getBaseSettingInfo(), std::nullopt);
  // The login stored the identifier the server issued; getDeviceName needs it, so it is read back
  // only after the login.
  const QString deviceID = decrypted("deviceID");
  ASSERT_EQ(server().getDeviceName(deviceID), std::nullopt);
  ASSERT_EQ(server().getSecretKey(), std::nullopt);

  const fakecloud::AccountProfile profile = account_.Handler().Profile();
  ASSERT_EQ(profile.devices.size(), 1u);
  EXPECT_EQ(deviceID.toStdString(), profile.devices[0].deviceId);
  // The raw stored bytes must not contain the identifier; the decrypted value was compared just
  // above.
  EXPECT_FALSE(defaults().dataForKey("deviceID").contains(deviceID.toUtf8())) << "stored encrypted";

  EXPECT_EQ(server().loginID(), kLoginID);
  EXPECT_EQ(server().password(), kPassword);
  EXPECT_EQ(server().authKey().toStdString(), account_.Handler().AuthKey());
  EXPECT_GT(server().expiration(), QDateTime::currentDateTimeUtc());
  EXPECT_EQ(server().accountStatus(), 1);
  EXPECT_EQ(server().cloudPlanName(), "Kestrum Cloud 50GB");
  EXPECT_EQ(server().storageCapacity(), "50");
  EXPECT_EQ(server().trashBoxMaxDay(), 30);
  EXPECT_EQ(server().cmid(), "CM0000001");
  EXPECT_EQ(decrypted("cmid"), "CM0000001");
  ASSERT_EQ(server().serverInfo().size(), 1);
  EXPECT_EQ(server().serverInfo()[0].toObject().value("hostName").toString(), "morvane.local");

  EXPECT_EQ(server().storageType(), 1);
  EXPECT_EQ(server().orvantaCCode(), "24680");
  EXPECT_EQ(server().orvantaServerInfo(), "127.0.0.1|41020|127.0.0.1|41021");
  EXPECT_TRUE(model_.IsTicketValid(server().orvantaTicket().toStdString()));
  const std::optional<fakecloud::Snack> snack = fakecloud::DecodeSnack(server().orvantaSnack().toStdString());
  ASSERT_TRUE(snack);
  EXPECT_EQ(snack->code, 24680u);
  EXPECT_FALSE(server().morvaneAuthKey().isEmpty());

  EXPECT_EQ(server().baseSettings().value("share_link"), "enable");
  EXPECT_EQ(server().baseSettings().value("file_sync"), "enable");
  EXPECT_TRUE(server().baseSettings().value("never_sent").isNull());
  EXPECT_EQ(defaults().objectForKey("syncInterval"), QVariant(qint64(60)));
  EXPECT_EQ(defaults().objectForKey("syncDesktop"), QVariant(true));
  EXPECT_EQ(defaults().objectForKey("syncMovies"), QVariant(false));
  EXPECT_EQ(defaults().objectForKey("downloadBandLimit"), QVariant(false));
  EXPECT_EQ(server().deviceName(), Host::serialNumber() + "-" + Host::userName())
      << "a new device is named as the client tells its machine";
  EXPECT_EQ(server().secretKey().toStdString(), profile.secretKey);
  EXPECT_FALSE(server().loginFlag()) << "the shell sets it once its set-up is done";

  const std::vector<fakecloud::AccountRequest> requests = account_.Requests();
  // One request for each of the seven calls: no call was retried and none logged in again by
  // itself.
  ASSERT_EQ(requests.size(), 7u);
  for (const fakecloud::AccountRequest& request : requests) {
    EXPECT_EQ(request.contentType, "text/plain") << request.call;
    // The login is the request that obtains the key, so it alone is sent without one.
    if (request.call != "login") {
      EXPECT_EQ(field(request, "ussite_authkey"), account_.Handler().AuthKey()) << request.call;
    }
  }
  EXPECT_EQ(field(account_.RequestsOf("getBaseSettingInfo").at(0), "ussite_deviceid"),
            deviceID.toStdString());
  EXPECT_EQ(field(account_.RequestsOf("getDeviceName").at(0), "ussite_deviceid"), deviceID.toStdString());

  // The seeded values are the user's from now on.
  restart();
  ASSERT_EQ(login(), std::nullopt);
  account_.Handler().UpdateProfile([](fakecloud::AccountProfile& changed) {
    changed.baseSettings = {{"time_setting", "default_num180"}, {"desktop", "default_off"}};
  });
  // The server now sends default_num180 and default_off, yet the next lines still find 60 and
  // true: both preferences were seeded by the first start and are no longer unset.
  ASSERT_EQ(server().getBaseSettingInfo(), std::nullopt);
  EXPECT_EQ(defaults().objectForKey("syncInterval"), QVariant(qint64(60)));
  EXPECT_EQ(defaults().objectForKey("syncDesktop"), QVariant(true));
  EXPECT_EQ(server().baseSettings().value("photo"), "disable");
}

// Follows the stored identifiers over several logins: absent on a fresh device, sent after a
// restart, and replaced once they can no longer be read.
TEST_F(ServerTest, LoginSendsTheStoredDeviceAndContractCodesOnlyOnceTheyAreStored) {
  ASSERT_EQ(login(), std::nullopt);
  const fakecloud::AccountRequest first = account_.RequestsOf("login").at(0);
  EXPECT_EQ(field(first, "ussite_email"), "kcuser");
  EXPECT_EQ(field(first, "ussite_password"), "kcpass");
  EXPECT_EQ(field(first, "ussite_devicetype"), "0");
  EXPECT_EQ(field(first, "ussite_serialno"), (Host::serialNumber() + "-" + Host::userName()).toStdString());
  // Nothing is stored yet and no login type was set, so these fields must be left out altogether;
  // an empty value would fail the comparison.
  for (const char* absent : {"ussite_deviceid", "ussite_cmid", "ussite_logintype", "ussite_authkey"})
    EXPECT_EQ(field(first, absent), "<none>") << absent;
  const QString issued = decrypted("deviceID");
  ASSERT_FALSE(issued.isEmpty());
  // This call stores the "cmid" that the next login is expected to send.
  ASSERT_EQ(server().getContractInfo(), std::nullopt);

  // Drops the session but keeps the defaults, so the identifiers in the second login can only come
  // from storage. The login type lives in the session and has to be set again.
  restart();
  server().setLoginType("2");
  ASSERT_EQ(login(), std::nullopt);
  const fakecloud::AccountRequest second = account_.RequestsOf("login").at(1);
  EXPECT_EQ(field(second, "ussite_deviceid"), issued.toStdString());
  EXPECT_EQ(field(second, "ussite_cmid"), "CM0000001");
  EXPECT_EQ(field(second, "ussite_logintype"), "2");
  EXPECT_EQ(decrypted("deviceID"), issued) << "no new identifier for a known device";
  // Still one device: the server recognised the identifier and did not register the machine a
  // second time.
  EXPECT_EQ(account_.Handler().Profile().devices.size(), 1u);

  // A contract without "cmid" removes the stored one, so the next login sends none.
  account_.Handler().UpdateProfile([](fakecloud::AccountProfile& profile) { profile.cmid.clear(); });
  ASSERT_EQ(server().getContractInfo(), std::nullopt);
  EXPECT_FALSE(defaults().objectForKey("cmid").isValid());
  EXPECT_TRUE(server().cmid().isNull());
  ASSERT_EQ(login(), std::nullopt);
  EXPECT_EQ(field(account_.RequestsOf("login").at(2), "ussite_cmid"), "<none>");

  // Stored codes that no longer decrypt (a new working key) are not sent as empty texts: the
  // server issues a new identifier, which this device can then use.
  ASSERT_EQ(server().getContractInfo(), std::nullopt);
  // Changes the key without encrypting the stored values again, which leaves the old "deviceID" in
  // place but unreadable.
  Crypt::sharedInstance().setKey("a new working key");
  ASSERT_EQ(login(), std::nullopt);
  const fakecloud::AccountRequest unreadable = account_.RequestsOf("login").at(3);
  EXPECT_EQ(field(unreadable, "ussite_deviceid"), "<none>");
  EXPECT_EQ(field(unreadable, "ussite_cmid"), "<none>");
  // Stored by that login under the new key, so it decrypts again; the lines below check that it
  // differs from the first and that the server knows it.
  const QString reissued = decrypted("deviceID");
  EXPECT_FALSE(reissued.isEmpty());
  EXPECT_NE(reissued, issued);
  EXPECT_EQ(server().getDeviceName(reissued), std::nullopt);
}

// Follows a refused key through its whole path: first with a retry that succeeds, then with the
// ways in which the login or the retry can fail.
TEST_F(ServerTest, RefusedAuthKeyGivesOneLoginAndOneRetry) {
  ASSERT_EQ(login(), std::nullopt);
  const std::string firstKey = account_.Handler().AuthKey();
  // One fault only: the first ticket request gets 104, the call logs in, and its second request is
  // answered normally. That makes two ticket requests and, with the login above, two logins.
  account_.FailNext("getStorageTicket", AccountFault::Status(104));
  EXPECT_EQ(server().getStorageTicket(), std::nullopt);
  std::vector<fakecloud::AccountRequest> tickets = account_.RequestsOf("getStorageTicket");
  ASSERT_EQ(tickets.size(), 2u);
  EXPECT_EQ(field(tickets[0], "ussite_authkey"), firstKey);
  EXPECT_EQ(field(tickets[1], "ussite_authkey"), account_.Handler().AuthKey());
  EXPECT_NE(field(tickets[1], "ussite_authkey"), firstKey);
  EXPECT_EQ(account_.CountOf("login"), 2u);
  EXPECT_EQ(server().storageType(), 1);

  // Each case lists the refusals, an optional failure of the repeated login, the status the caller
  // gets and the number of ticket requests. With {106, 104} the retry is refused too and its 104
  // is returned after two requests. With a login refused by 102, that status is returned and no
  // retry follows, so one request is made.
  const struct {
    const char* name;
    std::vector<int> ticketStatuses;
    std::optional<int> loginStatus;
    qint64 result;
    std::size_t tickets;
  } cases[] = {
      {"refused twice", {106, 104}, std::nullopt, 104, 2},
      {"login refused", {104}, 102, 102, 1},
      {"password changed meanwhile", {106}, 103, 103, 1},
  };
  for (const auto& test : cases) {
    Server::resetSharedInstance();
    restart();
    ASSERT_EQ(login(), std::nullopt);
    // Clears the first login from the log, so that the count of one below is the login made by the
    // refused call.
    account_.ClearLog();
    for (int status : test.ticketStatuses)
      account_.FailNext("getStorageTicket", AccountFault::Status(status));
    if (test.loginStatus) account_.FailNext("login", AccountFault::Status(*test.loginStatus));
    EXPECT_EQ(status(server().getStorageTicket()), test.result) << test.name;
    EXPECT_EQ(account_.CountOf("getStorageTicket"), test.tickets) << test.name;
    EXPECT_EQ(account_.CountOf("login"), 1u) << test.name;
    // A restarted Server begins at -1, so this shows that a failed call stored nothing of the
    // ticket.
    EXPECT_EQ(server().storageType(), -1) << test.name;
    // Faults left over would otherwise be met by the next case.
    account_.ClearFaults();
  }
}

// Two threads whose keys were refused would otherwise void each other's new key in turn.
TEST_F(ServerTest, AKeyRefusedAfterAnotherThreadLoggedInIsRetriedWithThatLoginsKey) {
  // Gives the call a key that is current when sent; the login made in the handler below then
  // replaces it before the refusal arrives.
  ASSERT_EQ(login(), std::nullopt);
  account_.FailNext("getStorageTicket", AccountFault::Status(104));
  std::atomic<bool> otherLoginDone{false};
  // The other thread's login lands while the refused call's answer is on its way.
  account_.OnRequest([&otherLoginDone](const fakecloud::AccountRequest& request) {
    // exchange lets the first ticket request alone trigger the login; the retry would otherwise
    // start another. The handler also sees that login's own request, which the comparison of the
    // call name lets pass.
    if (request.call == "getStorageTicket" && !otherLoginDone.exchange(true)) {
      EXPECT_EQ(login(), std::nullopt);
    }
  });

  EXPECT_EQ(server().getStorageTicket(), std::nullopt);
  // The handler refers to a local variable, so it is removed before the test ends.
  account_.OnRequest({});

  const std::vector<fakecloud::AccountRequest> tickets = account_.RequestsOf("getStorageTicket");
  ASSERT_EQ(tickets.size(), 2u);
  EXPECT_EQ(field(tickets[1], "ussite_authkey"), account_.Handler().AuthKey());
  EXPECT_EQ(account_.CountOf("login"), 2u);  // the first and the other thread's, no third
}

// The service refuses the old key as soon as it hands out a new one, before the login that asked
// for it has stored it: a call refused meanwhile waits for that login and retries with its key,
// even when the call has logged in again itself already.
TEST_F(ServerTest, AKeyRefusedWhileAnotherLoginIsOnItsWayIsRetriedWithThatLoginsKey) {
  // Made before the handler is installed, so the handler's login counter does not include it.
  ASSERT_EQ(login(), std::nullopt);
  // The call's first try meets a stale key; its retry after its own login meets the key that the
  // other thread's login is replacing.
  account_.FailNext("getStorageTicket", AccountFault::Status(104), 2);
  // Two signals fix the order. The first tells the call's second ticket request that the other
  // thread's login has reached the server; the second lets that login's answer go. Without them
  // the two threads could finish in either order, and the test would sometimes miss the moment it
  // is about.
  std::promise<void> otherKeyHandedOut;
  std::shared_future<void> otherKeyWasHandedOut = otherKeyHandedOut.get_future().share();
  std::promise<void> letOtherLoginEnd;
  std::shared_future<void> otherLoginMayEnd = letOtherLoginEnd.get_future().share();
  std::thread otherLogin;
  std::atomic<int> tickets{0};
  std::atomic<int> logins{0};
  account_.OnRequest([&](const fakecloud::AccountRequest& request) {
    // The counters rise only for their own call. Ticket request 2 is the retry after the call's
    // own login; it starts the other thread and holds its own answer until that login has arrived.
    // Login 2 is the other thread's: it gives the signal and then waits.
    if (request.call == "getStorageTicket" && ++tickets == 2) {
      otherLogin = std::thread([] { EXPECT_EQ(login(), std::nullopt); });
      otherKeyWasHandedOut.wait();
    } else if (request.call == "login" && ++logins == 2) {
      otherKeyHandedOut.set_value();
      otherLoginMayEnd.wait();
    }
  });
  // The other login's answer is held until the call has read the second refusal: the call then
  // decides about its retry while that login is still on its way.
  std::atomic<int> refusalsRead{0};
  // The log line is the one sign that the call has read a refusal, so this text has to match what
  // the request logging writes. The counter lets the promise be set a single time; a second
  // set_value would throw.
  AppLog::setSink([&](const QString& line) {
    if (line.contains("[request server][rc=104]") && ++refusalsRead == 2) letOtherLoginEnd.set_value();
  });

  EXPECT_EQ(server().getStorageTicket(), std::nullopt);
  // The sink refers to locals of this test and must not outlive them.
  AppLog::setSink({});
  // A call that read fewer refusals must not leave the other login waiting for ever.
  if (refusalsRead < 2) letOtherLoginEnd.set_value();
  // The thread exists only if a second ticket request came, and destroying a thread that is still
  // joinable would end the process.
  if (otherLogin.joinable()) otherLogin.join();
  account_.OnRequest({});

  const std::vector<fakecloud::AccountRequest> ticketRequests = account_.RequestsOf("getStorageTicket");
  // The three requests carry the first key, the key of the call's own login and the key of the
  // other thread's login, in that order.
  ASSERT_EQ(ticketRequests.size(), 3u);
  EXPECT_EQ(field(ticketRequests[2], "ussite_authkey"), account_.Handler().AuthKey());
  EXPECT_EQ(account_.CountOf("login"), 3u);  // the first, the call's own and the other thread's
}

// Each row gives a login's failing status, whether the shell was logged in and whether the
// account-in-use alert was asked for, with the events expected. The stops come for each status; an
// alert and the exit come only when logged in, and for 124 only when asked for. A 128 removes the
// stored credentials even when logged out, though no alert is shown then.
TEST_F(ServerTest, FailedLoginStopsTheSessionAndRaisesTheAlertThatFits) {
  const Events stop = {"cancelSync", "cancelStorage"};
  const struct {
    int status;
    bool loggedIn;
    bool useOtherDeviceError;
    Events events;
    bool credentialsRemoved;
  } cases[] = {
      {103, true, true, {"cancelSync", "cancelStorage", "alert:changedPasswordMessage", "exit:-1"}, false},
      {103, false, true, stop, false},
      {124, true, true, {"cancelSync", "cancelStorage", "alert:useOtherErrorMessage", "exit:-1"}, false},
      {124, true, false, stop, false},
      {124, false, true, stop, false},
      {128, true, true, {"cancelSync", "cancelStorage", "alert:changedMailAddressMessage", "exit:-1"}, true},
      {128, false, true, stop, true},
      {102, true, true, stop, false},
  };
  for (const auto& test : cases) {
    const std::string name = std::to_string(test.status) + (test.loggedIn ? " logged in" : " logged out") +
                             (test.useOtherDeviceError ? "" : " quietly");
    // Stored anew for each row, because a row with 128 removes them.
    defaults().setObject(Crypt::sharedInstance().encrypt(kLoginID), "loginID");
    defaults().setObject(Crypt::sharedInstance().encrypt(kPassword), "password");
    // Set for each row as well, since a failed login clears the flag.
    server().setLoginFlag(test.loggedIn);
    account_.FailNext("login", AccountFault::Status(test.status));
    takeEvents();

    EXPECT_EQ(status(server().login(kLoginID, kPassword, test.useOtherDeviceError)), test.status) << name;
    // Compares the order too: the transfers are stopped before the alert, and the exit follows the
    // alert.
    EXPECT_EQ(takeEvents(), test.events) << name;
    EXPECT_FALSE(server().loginFlag()) << name;
    EXPECT_EQ(!defaults().objectForKey("loginID").isValid(), test.credentialsRemoved) << name;
    EXPECT_EQ(!defaults().objectForKey("password").isValid(), test.credentialsRemoved) << name;
    // Written to disk, so that a restart does not bring the removed credentials back.
    UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(!defaults().objectForKey("loginID").isValid(), test.credentialsRemoved) << name;
  }
  // The alerts here got the default button, which opens no page.
  EXPECT_TRUE(hooks_->opened.empty());
}

// Covers the alternate button of the account-in-use alert, once with a browser that opens the page
// and once with one that refuses it.
TEST_F(ServerTest, AccountInUseAlertCanOpenTheWebLoginView) {
  ASSERT_EQ(login(), std::nullopt);
  for (bool opens : {true, false}) {
    hooks_->openAnswer = opens;
    server().setLoginFlag(true);
    // One scripted answer for the first alert. When the page fails, the second alert,
    // userSiteFailMessage, finds the script empty and gets the default button.
    alerts_->answerNext(Alerts::kAlternateButton);
    account_.FailNext("login", AccountFault::Status(124));
    takeEvents();
    EXPECT_EQ(status(login()), 124);
    const Events failedPage = {"cancelSync", "cancelStorage", "alert:useOtherErrorMessage",
                               "alert:userSiteFailMessage", "exit:-1"};
    const Events openedPage = {"cancelSync", "cancelStorage", "alert:useOtherErrorMessage", "exit:-1"};
    // The process ends in both cases; a page that cannot be opened adds one alert before the exit.
    EXPECT_EQ(takeEvents(), opens ? openedPage : failedPage);
  }
  ASSERT_EQ(hooks_->opened.size(), 2u);
  const QString page = openedPage();
  EXPECT_TRUE(page.contains("name=\"ussite_viewid\" value=\"US0010\"")) << page.toStdString();
  EXPECT_TRUE(page.contains("name=\"ussite_email\" value=\"kcuser\""));
  // The login view is opened without an auth key, so its field is present but empty.
  EXPECT_TRUE(page.contains("name=\"ussite_authkey\" value=\"\""));
}

// Separates the client's own statuses from those of the server, and checks that a reply without
// status 1 stores nothing. The later parts move the address to reach the transport failures.
TEST_F(ServerTest, RepliesWithoutAUsableStatus) {
  ASSERT_EQ(login(), std::nullopt);
  // Two bodies carry a secretKey beside an unusable status: if the status check let one through,
  // "BAD" would show up in the session. A list, a text and a fraction all give 0, while the
  // server's own 7 passes unchanged.
  const struct {
    const char* name;
    AccountFault fault;
    qint64 result;
  } cases[] = {
      {"HTML page", AccountFault::NotJson(), Server::kNotJson},
      {"empty body", AccountFault::Body(""), Server::kNotJson},
      {"dropped connection", AccountFault::Drop(), Server::kTransportFailure},
      {"no status", AccountFault::NoStatus(), 0},
      {"list", AccountFault::Body(R"([{"status":1}])"), 0},
      {"status as text", AccountFault::Body(R"({"status":"1","secretKey":"BAD"})"), 0},
      {"status with a fraction", AccountFault::Body(R"({"status":1.5,"secretKey":"BAD"})"), 0},
      {"server's own code", AccountFault::Status(7), 7},
  };
  for (const auto& test : cases) {
    account_.FailNext("getSecretKey", test.fault);
    EXPECT_EQ(status(server().getSecretKey()), test.result) << test.name;
    EXPECT_TRUE(server().secretKey().isNull()) << test.name;
  }
  EXPECT_TRUE(takeEvents().empty()) << "a failed session call leaves the session alone";

  // Only the body decides, not the HTTP status.
  account_.FailNext("getSecretKey", AccountFault::Body(R"({"status":1,"secretKey":"ABCD"})", 500));
  // Must follow the failing cases, which expect the key to be null still.
  EXPECT_EQ(server().getSecretKey(), std::nullopt);
  EXPECT_EQ(server().secretKey(), "ABCD");

  // Started to obtain a local address and then stopped, so that nothing listens there: the host
  // can be reached but the connection fails, which is -999 and not -997.
  fakecloud::AccountWebServer stopped(model_);
  ASSERT_TRUE(stopped.Start());
  testing::ScopedEnv unreachable("KESTRUM_INFO_userSiteWebAPIURL", stopped.Url());
  stopped.Stop();
  EXPECT_EQ(status(server().getSecretKey()), Server::kTransportFailure);

  // Comes after the other checks, so a system that cannot show the missing network skips only the
  // last one.
  if (!testing::NetworkIsUnreachable()) GTEST_SKIP() << "this system reaches every network";
  testing::ScopedEnv noNetwork("KESTRUM_INFO_userSiteWebAPIURL",
                               std::string("http://") + testing::kUnreachableAddress + "/webapi");
  // With a proxy set, the connection would go to the proxy and the unreachable address would not
  // be tried directly.
  testing::ScopedEnv noProxy("no_proxy", "*");
  EXPECT_EQ(status(server().getSecretKey()), Server::kNoNetwork);
}

// Checks what decides whether a logout request is sent, and which values a logout clears or keeps.
TEST_F(ServerTest, LogoutEndsTheServerSessionWheneverAnAuthKeyIsHeld) {
  // Without an auth key the logout succeeds and sends nothing.
  EXPECT_EQ(server().logout(), std::nullopt);
  EXPECT_TRUE(account_.Requests().empty());

  ASSERT_EQ(login(), std::nullopt);
  ASSERT_EQ(server().getContractInfo(), std::nullopt);
  ASSERT_EQ(server().getStorageTicket(), std::nullopt);
  ASSERT_EQ(server().getSecretKey(), std::nullopt);
  server().setOrvantaRoot_p_no(1000);
  server().setStorageLoginFlag(true);
  // The shell's flag is still off here, so the request seen below depends on the auth key and not
  // on loginFlag.
  ASSERT_FALSE(server().loginFlag());
  // Read before the logout, after which the server no longer has it.
  const std::string key = account_.Handler().AuthKey();

  EXPECT_EQ(server().logout(), std::nullopt);
  const std::vector<fakecloud::AccountRequest> logouts = account_.RequestsOf("logout");
  ASSERT_EQ(logouts.size(), 1u);
  EXPECT_EQ(field(logouts[0], "ussite_authkey"), key);
  EXPECT_EQ(field(logouts[0], "ussite_email"), "kcuser");
  EXPECT_EQ(account_.Handler().AuthKey(), "") << "the server session ended";

  EXPECT_TRUE(server().loginID().isNull());
  EXPECT_TRUE(server().password().isNull());
  EXPECT_TRUE(server().authKey().isNull());
  EXPECT_TRUE(server().orvantaSnack().isNull());
  EXPECT_TRUE(server().orvantaTicket().isNull());
  EXPECT_TRUE(server().morvaneAuthKey().isNull());
  EXPECT_EQ(server().storageType(), -1);
  EXPECT_EQ(server().orvantaRoot_p_no(), 0u);
  // The contract, the secret key and storageLoginFlag outlast a logout; the lines above list what
  // does not.
  EXPECT_EQ(server().cloudPlanName(), "Kestrum Cloud 50GB");
  EXPECT_FALSE(server().secretKey().isEmpty());
  EXPECT_TRUE(server().storageLoginFlag());

  // The first logout dropped the key, so this one succeeds without a request and the count stays
  // at one.
  EXPECT_EQ(server().logout(), std::nullopt);
  EXPECT_EQ(account_.CountOf("logout"), 1u);

  // A refused logout still forgets the session here.
  ASSERT_EQ(login(), std::nullopt);
  server().setLoginFlag(true);
  account_.FailNext("logout", AccountFault::Status(5));
  // The caller gets the server's 5, although the session has been cleared all the same.
  EXPECT_EQ(status(server().logout()), 5);
  EXPECT_TRUE(server().authKey().isNull());
  EXPECT_FALSE(server().loginFlag());
}

// Reads the written form pages back to check the fresh key, the escaping, null arguments and file
// permissions, then the two ways a redirect can fail.
TEST_F(ServerTest, RedirectWritesAnEscapedFormWithAFreshAuthKey) {
  ASSERT_EQ(login(), std::nullopt);
  const QString oldKey = server().authKey();
  // The path holds an ampersand, quotes and the text "$ussite_authkey". The page must show them as
  // &amp; and &quot; with that text unchanged: a filled-in value must not itself be taken for a
  // place to fill.
  EXPECT_EQ(server().redirect("US0220", QString(), "/Documents/a&b \"$ussite_authkey\".txt", "1", "2048"),
            std::nullopt);
  // The login above and the one redirect makes before writing the page.
  EXPECT_EQ(account_.CountOf("login"), 2u);
  ASSERT_EQ(hooks_->opened.size(), 1u);
  const QString page = openedPage();
  EXPECT_NE(server().authKey(), oldKey);
  EXPECT_TRUE(page.contains("action=\"" + QString::fromStdString(account_.Url()) + "/webapi/redirect\""));
  EXPECT_TRUE(page.contains("name=\"ussite_authkey\" value=\"" + server().authKey() + "\""))
      << page.toStdString();
  EXPECT_TRUE(
      page.contains("name=\"ussite_filepath\" value=\"/Documents/a&amp;b &quot;$ussite_authkey&quot;.txt\""));
  EXPECT_TRUE(page.contains("name=\"ussite_viewid\" value=\"US0220\""));
  EXPECT_TRUE(page.contains("name=\"ussite_deviceid\" value=\"\""));
  EXPECT_TRUE(page.contains("name=\"ussite_folderflg\" value=\"1\""));
  EXPECT_TRUE(page.contains("name=\"ussite_filesize\" value=\"2048\""));
  // The mask covers Qt's group bits (0x0070) and other bits (0x0007); none may be set, as the page
  // holds a live auth key.
  EXPECT_EQ(QFile::permissions(hooks_->opened[0]) & 0x0077, 0) << "readable by the user only";

  // Null arguments become empty fields, so the form keeps its full set of names.
  EXPECT_EQ(server().redirect("US0030", QString(), QString(), QString(), QString()), std::nullopt);
  const QString empty = openedPage(1);
  for (const char* name : {"ussite_deviceid", "ussite_filepath", "ussite_folderflg", "ussite_filesize"})
    EXPECT_TRUE(empty.contains(QString("name=\"%1\" value=\"\"").arg(name))) << name;

  EXPECT_EQ(server().redirectWithUserID("someone+1@example.test"), std::nullopt);
  const QString forgotten = openedPage(2);
  EXPECT_TRUE(forgotten.contains("name=\"ussite_viewid\" value=\"US0020\""));
  EXPECT_TRUE(forgotten.contains("name=\"ussite_email\" value=\"someone+1@example.test\""));
  EXPECT_TRUE(forgotten.contains("name=\"ussite_authkey\" value=\"\""));

  account_.FailNext("login", AccountFault::Status(102));
  EXPECT_EQ(status(server().redirect("US0030", QString(), QString(), QString(), QString())), 102);
  // Still the three pages opened above: when the login fails, redirect returns its 102 before
  // opening anything.
  EXPECT_EQ(hooks_->opened.size(), 3u);
  ASSERT_EQ(login(), std::nullopt);
  hooks_->openAnswer = false;
  // The login succeeds this time and the browser refuses, which gives kPageFailure.
  EXPECT_EQ(status(server().redirect("US0030", QString(), QString(), QString(), QString())), -1);
}

// Checks the calls whose replies are handed back, including their retries; the login counts build
// on each other through the test.
TEST_F(ServerTest, QueriesHandTheirRepliesToTheCaller) {
  account_.Handler().UpdateProfile([](fakecloud::AccountProfile& profile) {
    profile.messageCount = 3;
    profile.sentence = "Hello";
    profile.unreadMsgCount = 2;
    profile.clientVersion = "2.0.0";
    profile.clientUrl = "http://127.0.0.1/installer.pkg";
  });
  ASSERT_EQ(login(), std::nullopt);

  // For this call a status of 0 also leads to one login and one retry: the 0 is followed by a
  // login and a good answer, giving two version requests and two logins in all.
  account_.FailNext("checkClientVersion", AccountFault::Status(0));
  const Result<QJsonObject> version = server().checkClientVersion();
  ASSERT_EQ(version.error(), std::nullopt);
  EXPECT_EQ(version->value("version").toString(), "2.0.0");
  EXPECT_EQ(version->value("url").toString(), "http://127.0.0.1/installer.pkg");
  EXPECT_EQ(account_.CountOf("checkClientVersion"), 2u);
  EXPECT_EQ(account_.CountOf("login"), 2u);
  const fakecloud::AccountRequest versionRequest = account_.RequestsOf("checkClientVersion").at(0);
  EXPECT_EQ(field(versionRequest, "ussite_os"), "m");
  EXPECT_EQ(field(versionRequest, "ussite_version"),
            Bundle::mainBundle().infoString("CFBundleShortVersionString").toStdString());
  // Both tries now get 0, so the caller sees 0 after a third login; a retry is not repeated.
  account_.FailNext("checkClientVersion", AccountFault::Status(0), 2);
  EXPECT_EQ(status(server().checkClientVersion()), 0);
  EXPECT_EQ(account_.CountOf("login"), 3u);

  const Result<QJsonObject> messages = server().pollingMessage();
  ASSERT_EQ(messages.error(), std::nullopt);
  EXPECT_EQ(messages->value("messagecount").toInt(), 3);
  EXPECT_EQ(messages->value("sentence").toString(), "Hello");
  EXPECT_EQ(messages->value("unreadMsgCount").toInt(), 2);
  EXPECT_EQ(field(account_.RequestsOf("pollingMessage").at(0), "ussite_deviceid"),
            decrypted("deviceID").toStdString());
  // The same limit for a refused key: the retry's 104 is returned after the fourth login.
  account_.FailNext("pollingMessage", AccountFault::Status(104), 2);
  EXPECT_EQ(status(server().pollingMessage()), 104);
  EXPECT_EQ(account_.CountOf("login"), 4u);

  const Result<QJsonObject> devices = server().getAllDeviceInfo();
  ASSERT_EQ(devices.error(), std::nullopt);
  const QJsonArray deviceList = devices->value("device").toArray();
  ASSERT_EQ(deviceList.size(), 1);
  EXPECT_EQ(deviceList[0].toObject().value("deviceId").toString(), decrypted("deviceID"));

  const Result<QMap<QString, QStringList>> extensions = server().getExtensionInfo();
  ASSERT_EQ(extensions.error(), std::nullopt);
  // The extensions are compared as lists, so their order within a category counts.
  const QMap<QString, QStringList> expected = {
      {"1", {"*"}}, {"2", {"doc", "docx", "pdf", "txt"}}, {"3", {"jpg", "png"}}};
  EXPECT_EQ(*extensions, expected);
  account_.FailNext("getExtensionInfo", AccountFault::Status(9));
  EXPECT_EQ(status(server().getExtensionInfo()), 9);
}

// Uses a worker because an alert raised on the test's own thread runs at once, as the tests above
// see without draining the queue. Here the alert has to wait while the main thread does something
// else.
TEST_F(ServerTest, AlertWaitsForTheMainThreadWithoutHoldingTheLock) {
  ASSERT_EQ(login(), std::nullopt);
  server().setLoginFlag(true);
  account_.FailNext("login", AccountFault::Status(103));
  std::atomic<qint64> code{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // The code is stored before done, so the drain below ends only when the result is there.
    code = status(login());
    done = true;
  });
  // The alert is waiting for the main thread; the main thread now needs the lock first.
  ASSERT_TRUE(mainQueue_->waitForTask(60s));
  // logout takes the same lock as the login. If the login kept it while its alert waits for this
  // thread, neither could go on.
  EXPECT_EQ(server().logout(), std::nullopt);
  // Runs the waiting alert on this thread, which lets the worker's login finish.
  EXPECT_TRUE(mainQueue_->drainUntil([&] { return done.load(); }, 60s));
  worker.join();
  EXPECT_EQ(code, 103);
  const Events events = takeEvents();
  // The logout in between adds no event: the list holds just the failed login's stops, alert and
  // exit.
  EXPECT_EQ(events, (Events{"cancelSync", "cancelStorage", "alert:changedPasswordMessage", "exit:-1"}));
}

}  // namespace
}  // namespace kc
