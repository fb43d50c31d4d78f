/*
 * Talks to the account server and keeps the session that its replies describe. Most calls run
 * through sessionCall(), which adds the auth key and, when the server rejects it, retries with a
 * newer key or logs in again; request() does the single exchange beneath and turns every outcome
 * into one status number. Two locks are in play: monitor_ serialises login, logout and the storing
 * of replies, while sessionMutex_ guards the session's fields and the hooks for short moments.
 * Alerts run on the main thread and must be raised without monitor_ held. The redirect calls write
 * a form page and open it in the browser.
 */
#include "Server.h"

#include <QFile>
#include <QJsonDocument>
#include <thread>

#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "Crypt.h"
#include "DateText.h"
#include "Dispatch.h"
#include "Host.h"
#include "HttpConnection.h"
#include "OtherDeviceAlertRequest.h"
#include "ProcessExit.h"
#include "RedirectPage.h"
#include "ServerReply.h"
#include "SharedInstance.h"
#include "StorageError.h"
#include "StoredPassword.h"
#include "UserDefaults.h"

namespace kc {
namespace {

constexpr int kRequestTimeoutSec = 60;
constexpr qint64 kSuccess = 1;
constexpr qint64 kPasswordChanged = 103;
constexpr qint64 kAuthKeyRejected = 104;
constexpr qint64 kAuthKeyExpired = 106;
// Bounds the retries of a call whose key other threads' logins keep replacing.
constexpr int kMaxRetriesWithOthersKey = 3;
constexpr qint64 kUsedOnOtherDevice = 124;
constexpr qint64 kLoginIDChanged = 128;
constexpr int kExitStatus = -1;
// Waited after opening the login page, because alertUseOther() ends the process right afterwards.
constexpr auto kBrowserStartDelay = std::chrono::seconds(1);

SharedInstance<Server>& holder() {
  static SharedInstance<Server> instance;
  return instance;
}

QString webAPIURL() { return Bundle::mainBundle().infoString(QStringLiteral("userSiteWebAPIURL")); }

// Header values go out as UTF-8 on one line: a line break in a value cannot start a field of its own.
QByteArray headerValue(const QString& value) {
  // The text "a\r\nX: b" goes out as "aX: b", one value on one line.
  QByteArray bytes = value.toUtf8();
  bytes.replace('\r', "").replace('\n', "").replace('\0', "");
  return bytes;
}

// The decrypted user default, or a null text when the defaults do not hold the key or it no
// longer decrypts (a new working key was made): an empty identifier is never worth sending.
QString storedSecret(const QString& key) {
  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (!defaults.objectForKey(key).isValid()) return {};
  const QString value = Crypt::sharedInstance().decrypt(defaults.dataForKey(key));
  return value.isEmpty() ? QString() : value;
}

// Session calls send the device ID field even when none is stored, as an empty text; loginStatus()
// uses storedSecret() directly and leaves the field out instead.
QString storedDeviceID() {
  const QString deviceID = storedSecret(QStringLiteral("deviceID"));
  return deviceID.isNull() ? QStringLiteral("") : deviceID;
}

QString textAt(const QJsonObject& values, const char* key) {
  return ServerReply::textOf(values.value(QLatin1String(key)));
}

// Blocks the calling thread until the user has answered on the main thread. A caller that held
// monitor_ here could deadlock with a main thread waiting for it.
void showAlert(const AlertRequest& alert, int* answer = nullptr) {
  Dispatch::mainSync([&] {
    const int button = Alerts::current()->runModal(alert);
    if (answer) *answer = button;
  });
}

// The placeholders of the redirect template; the file view's fields stay empty.
QMap<QString, QString> redirectValues(const QString& email, const QString& authKey, const QString& viewID) {
  // All placeholders are listed, also the empty ones, because RedirectPage::fill() leaves a
  // placeholder without a value standing in the page.
  return {{QStringLiteral("$action"), webAPIURL() + QStringLiteral("/webapi/redirect")},
          {QStringLiteral("$ussite_email"), email},
          {QStringLiteral("$ussite_authkey"), authKey},
          {QStringLiteral("$ussite_viewid"), viewID},
          {QStringLiteral("$ussite_deviceid"), QString()},
          {QStringLiteral("$ussite_filepath"), QString()},
          {QStringLiteral("$ussite_folderflg"), QString()},
          {QStringLiteral("$ussite_filesize"), QString()}};
}

// Nothing installed: nothing runs, so nothing is stopped, and there is no browser to open.
class NoServerHooks : public ServerHooks {
 public:
  void cancelFolderSync() override {}
  void cancelStorageOperations() override {}
  bool openURL(const QUrl&) override { return false; }
};

}  // namespace

std::shared_ptr<ServerHooks> ServerHooks::none() { return std::make_shared<NoServerHooks>(); }

Server& Server::sharedInstance() { return holder().get(); }

void Server::resetSharedInstance() { holder().reset(); }

Server::Server() = default;

// Returns a shared owner, so the hooks stay alive for the caller after the lock is released, even
// if setHooks() replaces them meanwhile.
std::shared_ptr<ServerHooks> Server::hooks() const {
  std::lock_guard lock(sessionMutex_);
  return hooks_;
}

void Server::setHooks(std::shared_ptr<ServerHooks> hooks) {
  std::lock_guard lock(sessionMutex_);
  hooks_ = std::move(hooks);
}

// Success becomes no error. The first four cases are codes that this class assigns itself; any
// other number came from the server and is quoted in the text, for example "(status 124)".
std::optional<Error> Server::failureOf(qint64 status) {
  if (status == kSuccess) return std::nullopt;
  QString description;
  switch (status) {
    case kNoNetwork:
      description = QStringLiteral("There is no network to reach the account server.");
      break;
    case kNotJson:
      description = QStringLiteral("The account server's reply is not JSON.");
      break;
    case kTransportFailure:
      description = QStringLiteral("The request to the account server failed.");
      break;
    case kPageFailure:
      description = QStringLiteral("The account's web page could not be opened.");
      break;
    default:
      description = QStringLiteral("The account server refused the request (status %1).").arg(status);
  }
  return Error{StorageDomain::kServer, int(status), description};
}

// Runs the change under the lock, so that fields belonging together are replaced as one step. A
// change works on the session it is given and stays clear of hooks() and update(), which take the
// same mutex.
void Server::update(const std::function<void(Session&)>& change) {
  std::lock_guard lock(sessionMutex_);
  change(session_);
}

// The parameters travel as header fields of the request, each passed through headerValue(), and
// not in the address or a body.
UrlRequest Server::makeRequest(const QString& call, const Fields& fields) {
  UrlRequest urlRequest;
  urlRequest.url = QUrl(webAPIURL() + QStringLiteral("/webapi/") + call);
  urlRequest.setValue("text/plain", "Content-Type");
  for (const auto& [name, value] : fields) urlRequest.setValue(headerValue(value), name);
  return urlRequest;
}

// One exchange without any retry. The result stays undefined unless the reply parses as JSON, and
// its toObject() is then an empty object, so callers may read it after checking the code alone.
qint64 Server::request(const UrlRequest& urlRequest, QJsonValue& result) {
  KC_LOG("", "[request server]start");
  result = QJsonValue(QJsonValue::Undefined);
  HttpConnection connection;
  connection.request(urlRequest, kRequestTimeoutSec);
  qint64 code = 0;
  if (const std::optional<Error> error = connection.error()) {
    KC_LOG("", "Failed:HttpConnection::reqeust:timeoutSec:[%s]", qUtf8Printable(error->description));
    // A missing network gets a code of its own, so that failureOf() can tell it from a request
    // that failed on the way.
    code = error->code == UrlError::kNotConnectedToInternet ? kNoNetwork : kTransportFailure;
  } else {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(connection.data(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
      KC_LOG("", "Failed:NSJSONSerialization::JSONObjectWithData:options:error:[%s]",
             qUtf8Printable(parseError.errorString()));
      code = kNotJson;
    } else {
      // A parsed document holds an object or an array, so the second branch is an array;
      // statusOf() then judges either form.
      result = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
      code = ServerReply::statusOf(result);
      KC_LOG("", "[request server][rc=%lld]", code);
    }
  }
  KC_LOG("", "[request server]end");
  return code;
}

// Sends the call again only when the key was rejected (104) or has expired (106). Each further
// round uses up one of three retries with another thread's key or the single new login, so a call
// is sent at most 1 + 3 + 1 = 5 times.
qint64 Server::sessionCall(const char* call, const Fields& fields, QJsonValue& reply) {
  KC_LOG("", "[%s]", call);
  bool loggedInAgain = false;
  for (int retriesWithOthersKey = 0;;) {
    // The key is remembered as sent, since the session may hold another one by the time the reply
    // arrives.
    const QString sentKey = authKey();
    Fields withAuthKey = fields;
    withAuthKey.prepend({"ussite_authkey", sentKey});
    const qint64 code = request(makeRequest(QLatin1String(call), withAuthKey), reply);
    if (code != kAuthKeyRejected && code != kAuthKeyExpired) return code;
    // If another thread has logged in since, its key is tried first: a login of this thread would
    // replace that key and set the other thread's calls back in turn.
    if (authKeyReplaced(sentKey) && retriesWithOthersKey < kMaxRetriesWithOthersKey) {
      ++retriesWithOthersKey;
    } else {
      if (loggedInAgain) return code;
      loggedInAgain = true;
      // A failed login ends the call with the login's own status, for example 103 in place of 104,
      // which tells the caller the actual reason.
      const qint64 loginCode = loginStatus(loginID(), password(), true);
      if (loginCode != kSuccess) return loginCode;
    }
    KC_LOG("", "[%s]", call);
  }
}

// Taking monitor_ waits for a login under way in another thread, so the comparison sees the key
// that login has stored.
bool Server::authKeyReplaced(const QString& sentKey) {
  std::lock_guard monitor(monitor_);
  return authKey() != sentKey;
}

// For calls whose reply goes straight to the caller; nothing of it is kept in the session.
Result<QJsonObject> Server::query(const char* call, const Fields& fields) {
  QJsonValue reply;
  const qint64 code = sessionCall(call, fields, reply);
  return resultOf(code, reply.toObject());
}

// ---- Login and logout

std::optional<Error> Server::login(const QString& loginID, const QString& password) {
  return login(loginID, password, true);
}

std::optional<Error> Server::login(const QString& loginID, const QString& password,
                                   bool useOtherDeviceError) {
  return failureOf(loginStatus(loginID, password, useOtherDeviceError));
}

// Sends the credentials and, on success, stores them together with the new key so that
// sessionCall() can log in again later. On failure it ends the session and may raise an alert, and
// raise() ends the process for every alert but None. Callers therefore must not hold monitor_.
qint64 Server::loginStatus(const QString& loginID, const QString& password, bool useOtherDeviceError) {
  KC_LOG("", "[login server]start");
  Fields fields = {{"ussite_email", loginID},
                   {"ussite_password", password},
                   {"ussite_devicetype", QStringLiteral("0")},
                   {"ussite_serialno", Host::serialNumber() + u'-' + Host::userName()}};
  const QString deviceID = storedSecret(QStringLiteral("deviceID"));
  // Identifiers that were never stored or cannot be decrypted are left out of the request instead
  // of being sent empty.
  if (!deviceID.isNull()) fields.append({"ussite_deviceid", deviceID});
  const QString storedCmid = storedSecret(QStringLiteral("cmid"));
  if (!storedCmid.isNull()) fields.append({"ussite_cmid", storedCmid});
  const QString type = loginType();
  if (!type.isNull()) fields.append({"ussite_logintype", type});
  const UrlRequest urlRequest = makeRequest(QStringLiteral("login"), fields);
  KC_LOG("", "loginType:%s", qUtf8Printable(type));

  qint64 code = 0;
  LoginAlert alert = LoginAlert::None;
  {
    // Held during the network exchange as well, so that logins and logouts of several threads
    // follow one another and authKeyReplaced() sees a finished result.
    std::lock_guard monitor(monitor_);
    QJsonValue reply;
    code = request(urlRequest, reply);
    KC_LOG("", "resultCode:%lld", code);
    if (code == kSuccess) {
      const QJsonObject values = reply.toObject();
      // Kept in UTC: every storage call compares it with the clock, which in local time costs a
      // look at the time zone file each time.
      const QDateTime expiration = Date::dateYYYYMMDDHHMMSS(textAt(values, "expiration")).toUTC();
      // Key, expiration and credentials change in one step, so no reader finds the new key beside
      // the old login ID.
      update([&](Session& session) {
        session.loginID = loginID;
        session.password = password;
        session.authKey = textAt(values, "authKey");
        session.expiration = expiration;
      });
      const QString issuedDeviceID = textAt(values, "deviceId");
      // A reply without a device ID leaves the stored one in place. A new one is kept encrypted
      // and is sent by later logins.
      if (!issuedDeviceID.isEmpty()) {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.setObject(Crypt::sharedInstance().encrypt(issuedDeviceID), QStringLiteral("deviceID"));
        defaults.synchronize();
      }
    } else {
      // Only the choice of alert is made under the lock; showing it waits until the block has
      // ended.
      alert = loginFailed(code, useOtherDeviceError);
    }
  }
  // The alert waits for the main thread, which may itself be waiting for the lock.
  raise(alert);
  KC_LOG("", "[login server]end");
  return code;
}

// Ends the session for every failing status and picks the alert that suits it. Alerts are chosen
// only if the user was logged in before, so a failed first login is left for the caller to report.
Server::LoginAlert Server::loginFailed(qint64 code, bool useOtherDeviceError) {
  // Read before endSession() clears the flag, as the decisions below depend on the earlier state.
  const bool loggedIn = loginFlag();
  if (code == kPasswordChanged && loggedIn) {
    endSession();
    return LoginAlert::ChangedPassword;
  }
  // When the caller has switched this error off, status 124 falls through to the plain ending
  // below.
  if (code == kUsedOnOtherDevice && loggedIn && useOtherDeviceError) {
    endSession();
    return LoginAlert::UseOther;
  }
  if (code == kLoginIDChanged) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The stored login ID and password are dropped even when no one was logged in, since the
    // server no longer knows them as they are.
    defaults.removeObjectForKey(QStringLiteral("loginID"));
    defaults.synchronize();
    StoredPassword::removePassword();
    endSession();
    return loggedIn ? LoginAlert::ChangedMailAddress : LoginAlert::None;
  }
  KC_LOG("", "else resultCode:%lld", code);
  // Reached by refusals without an alert of their own and by network failures alike.
  endSession();
  return LoginAlert::None;
}

// Stops the running work before the flag is cleared. The login ID and key stay in the session,
// unlike after logout(), and alertUseOther() still reads the login ID for the page it opens.
void Server::endSession() {
  const std::shared_ptr<ServerHooks> current = hooks();
  current->cancelFolderSync();
  current->cancelStorageOperations();
  setLoginFlag(false);
}

// Called after monitor_ has been released. Apart from None, each alert blocks until it is answered
// and then ends the process.
void Server::raise(LoginAlert alert) {
  switch (alert) {
    case LoginAlert::None:
      return;
    case LoginAlert::ChangedPassword:
      alertChangedPassword();
      return;
    case LoginAlert::ChangedMailAddress:
      alertChangedMailAddress();
      return;
    case LoginAlert::UseOther:
      alertUseOther();
      return;
  }
}

void Server::alertChangedPassword() {
  showAlert({"errorDialogTitle", "changedPasswordMessage", "ok", {}, {}, {}});
  ProcessExit::exitProcess(kExitStatus);
}

void Server::alertChangedMailAddress() {
  showAlert({"errorDialogTitle", "changedMailAddressMessage", "ok", {}, {}, {}});
  ProcessExit::exitProcess(kExitStatus);
}

void Server::alertUseOther() {
  int button = Alerts::kDefaultButton;
  // showAlert() has stored the answer by the time it returns, so a reference to a local variable
  // is enough.
  showAlert(otherDeviceAlertRequest(), &button);
  if (button == Alerts::kAlternateButton) {
    // The user chose the web page. If it cannot be opened, a second alert says so, because the
    // application is about to close and could not report it later.
    const qint64 code = redirectLoginViewStatus(loginID());
    if (code != kSuccess) {
      KC_LOG("M-00070", "Failed:Server::redirectLoginView:[err=%lld]", code);
      showAlert({"errorDialogTitle", "userSiteFailMessage", "ok", {}, {}, {}});
    }
  }
  ProcessExit::exitProcess(kExitStatus);
}

// Tells the server and then empties the local session, whatever the server answered. Without a key
// there is nothing to end, so the call succeeds without a request.
std::optional<Error> Server::logout() {
  std::lock_guard monitor(monitor_);
  // Key and login ID are read while the session still holds them; the update below erases both.
  const QString key = authKey();
  if (key.isNull()) return std::nullopt;
  KC_LOG("", "[logout server]");
  KC_LOG("", "[logout]");
  QJsonValue reply;
  const qint64 code = request(
      makeRequest(QStringLiteral("logout"), {{"ussite_authkey", key}, {"ussite_email", loginID()}}), reply);
  // A refusal is logged and returned to the caller, but it does not keep the user logged in
  // locally.
  if (code != kSuccess) KC_LOG("", "Failed:Server::request:result:[err=%lld]", code);
  update([](Session& session) {
    session.loginID = QString();
    session.password = QString();
    session.authKey = QString();
    session.morvaneAuthKey = QString();
    session.orvantaTicket = QString();
    session.orvantaSnack = QString();
    session.orvantaCCode = QString();
    session.orvantaServerInfo = QString();
    session.serverInfo = QJsonArray();
    session.storageType = -1;
    session.orvantaRoot_p_no = 0;
    session.loginFlag = false;
  });
  return failureOf(code);
}

// ---- Session calls

qint64 Server::storingCall(const char* call, const Fields& fields,
                           const std::function<void(const QJsonObject&)>& store) {
  // The exchange runs before monitor_ is taken, because sessionCall() takes that lock itself when
  // it compares keys or logs in again. On failure the store function is not called, so the values
  // of an earlier reply remain.
  QJsonValue reply;
  const qint64 code = sessionCall(call, fields, reply);
  if (code != kSuccess) return code;
  std::lock_guard monitor(monitor_);
  store(reply.toObject());
  return code;
}

std::optional<Error> Server::getContractInfo() {
  return failureOf(storingCall("getContractInfo", {}, [this](const QJsonObject& values) {
    // Taken out of the reply once, since it goes both into the session and, encrypted, into the
    // user defaults.
    const QString newCmid = textAt(values, "cmid");
    update([&](Session& session) {
      session.accountStatus = ServerReply::integerOf(values.value(QStringLiteral("accountStatus")));
      session.cloudPlanId = textAt(values, "cloudPlanId");
      session.cloudPlanName = textAt(values, "cloudPlanName");
      session.entryDate = textAt(values, "entryDate");
      session.storageCapacity = textAt(values, "storageCapacity");
      session.storagePlanId = textAt(values, "storagePlanId");
      session.storageSettingName = textAt(values, "storageSettingName");
      session.surrenderAt = textAt(values, "surrenderAt");
      session.cmid = newCmid;
      session.trashBoxMaxDay = ServerReply::integerOf(values.value(QStringLiteral("trashBoxMaxDay")));
    });
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A contract without this identifier also removes the stored one, so the next login no longer
    // sends it.
    if (newCmid.isNull())
      defaults.removeObjectForKey(QStringLiteral("cmid"));
    else
      defaults.setObject(Crypt::sharedInstance().encrypt(newCmid), QStringLiteral("cmid"));
    defaults.synchronize();
  }));
}

std::optional<Error> Server::getStorageTicket() {
  return failureOf(storingCall("getStorageTicket", {}, [this](const QJsonObject& values) {
    update([&](Session& session) {
      session.storageType = ServerReply::integerOf(values.value(QStringLiteral("storageType")));
      // The reply's "authKey" belongs to the storage service and goes into a field of its own; the
      // key that sessionCall() sends stays untouched.
      session.morvaneAuthKey = textAt(values, "authKey");
      session.orvantaTicket = textAt(values, "ticket");
      session.orvantaSnack = textAt(values, "snack");
      session.orvantaCCode = textAt(values, "ccode");
      session.orvantaServerInfo = textAt(values, "serverInfo");
    });
  }));
}

std::optional<Error> Server::getStorageServerInfo() {
  return failureOf(storingCall("getStorageServerInfo", {}, [this](const QJsonObject& values) {
    // A missing or malformed list reads as an empty array, which replaces the previous one.
    write(&Session::serverInfo, values.value(QStringLiteral("serverInfo")).toArray());
  }));
}

// Asks about the device passed in, which need not be this one, and keeps the last answer in the
// session.
std::optional<Error> Server::getDeviceName(const QString& deviceID) {
  return failureOf(storingCall(
      "getDeviceName", {{"ussite_deviceid", deviceID}},
      [this](const QJsonObject& values) { write(&Session::deviceName, textAt(values, "deviceName")); }));
}

// Builds a map from category type to its extensions and returns it without touching the session,
// so it needs neither storingCall() nor monitor_.
Result<QMap<QString, QStringList>> Server::getExtensionInfo() {
  QJsonValue reply;
  const qint64 code = sessionCall("getExtensionInfo", {}, reply);
  // failureOf() is empty only for success, which is excluded here, so the optional can be
  // dereferenced.
  if (code != kSuccess) return *failureOf(code);
  QMap<QString, QStringList> categories;
  for (const QJsonValue& item : reply.toObject().value(QStringLiteral("extensionInfo")).toArray()) {
    const QJsonObject category = item.toObject();
    const QString type = textAt(category, "categoryType");
    // A category without a type has no key to be filed under and is skipped.
    if (type.isNull()) continue;
    QStringList list;
    for (const QJsonValue& extension : category.value(QStringLiteral("extensionList")).toArray())
      list.append(textAt(extension.toObject(), "extension"));
    // If a type occurs twice in the reply, the later list replaces the earlier one.
    categories.insert(type, list);
  }
  return categories;
}

std::optional<Error> Server::getSecretKey() {
  return failureOf(storingCall("getSecretKey", {}, [this](const QJsonObject& values) {
    write(&Session::secretKey, textAt(values, "secretKey"));
  }));
}

std::optional<Error> Server::getBaseSettingInfo() {
  return failureOf(storingCall(
      "getBaseSettingInfo", {{"ussite_deviceid", storedDeviceID()}}, [this](const QJsonObject& values) {
        const BaseSettingMap settings = BaseSettings::fromReply(values.value(QStringLiteral("baseSettings")));
        write(&Session::baseSettings, settings);
        // The settings are turned into JSON merely to log them as a single line.
        QJsonObject logged;
        for (auto it = settings.cbegin(); it != settings.cend(); ++it) logged.insert(it.key(), it.value());
        KC_LOG("", "BaseSetting:%s", QJsonDocument(logged).toJson(QJsonDocument::Compact).constData());
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        // Runs after the session has its copy; the defaults are then written out in one go.
        BaseSettings::seedPreferences(settings, defaults);
        defaults.synchronize();
      }));
}

// ---- Queries

Result<QJsonObject> Server::pollingMessage() {
  return query("pollingMessage", {{"ussite_deviceid", storedDeviceID()}});
}

Result<QJsonObject> Server::getAllDeviceInfo() { return query("getAllDeviceInfo", {}); }

// Goes around sessionCall() and logs in again after any failure, not just after 104 or 106, then
// asks exactly once more.
Result<QJsonObject> Server::checkClientVersion() {
  // Reads the key on every run, so the second question carries the one that the login in between
  // has stored.
  auto ask = [this] {
    const Fields fields = {
        {"ussite_authkey", authKey()},
        {"ussite_os", QStringLiteral("m")},
        {"ussite_version", Bundle::mainBundle().infoString(QStringLiteral("CFBundleShortVersionString"))}};
    QJsonValue reply;
    const qint64 code = request(makeRequest(QStringLiteral("checkClientVersion"), fields), reply);
    return resultOf(code, reply.toObject());
  };
  KC_LOG("", "[checkClientVersion]");
  if (Result<QJsonObject> reply = ask()) return reply;
  // The login's status is not looked at; the answer to the second question decides what the caller
  // gets.
  loginStatus(loginID(), password(), true);
  KC_LOG("", "[checkClientVersion]");
  return ask();
}

// ---- Web redirects

qint64 Server::openRedirectPage(const QMap<QString, QString>& values, const char* writeFailure) {
  // Template, filled page and browser follow one another, and a failure at any step is logged and
  // becomes kPageFailure. The parameter writeFailure is only the wording for the log when the page
  // cannot be written.
  QFile templateFile(
      Bundle::mainBundle().pathForResource(QStringLiteral("redirect"), QStringLiteral("html")));
  if (!templateFile.open(QIODevice::ReadOnly)) {
    KC_LOG("", "Failed:NSString::stringWithContentsOfFile:encoding:error:[%s]",
           qUtf8Printable(templateFile.errorString()));
    return kPageFailure;
  }
  const QString page = RedirectPage::fill(QString::fromUtf8(templateFile.readAll()), values);
  QString failure;
  const QString path = RedirectPage::write(page, failure);
  if (path.isEmpty()) {
    KC_LOG("", "%s[%s]", writeFailure, qUtf8Printable(failure));
    return kPageFailure;
  }
  // The page stays in the temporary folder, since the browser may read it only after this call has
  // returned.
  if (!hooks()->openURL(QUrl::fromLocalFile(path))) {
    KC_LOG("", "Failed:NSWorkspace::openURL:");
    return kPageFailure;
  }
  return kSuccess;
}

// No key is passed, so the page identifies the user by login ID alone.
std::optional<Error> Server::redirectWithUserID(const QString& loginID) {
  return failureOf(openRedirectPage(redirectValues(loginID, QStringLiteral(""), QStringLiteral("US0020")),
                                    "Failed:NSString:writeToFile:atomically:encoding:error"));
}

std::optional<Error> Server::redirectLoginView(const QString& loginID) {
  return failureOf(redirectLoginViewStatus(loginID));
}

qint64 Server::redirectLoginViewStatus(const QString& loginID) {
  const qint64 code = openRedirectPage(redirectValues(loginID, QStringLiteral(""), QStringLiteral("US0010")),
                                       "Failed:NSString::writeToFile:atomically:encoding:error:");
  // The pause follows only a page that was opened; after a failure the caller hears of it at once.
  if (code != kSuccess) return code;
  std::this_thread::sleep_for(kBrowserStartDelay);
  return code;
}

std::optional<Error> Server::redirect(const QString& viewID, const QString& deviceID, const QString& filePath,
                                      const QString& folderFlag, const QString& fileSize) {
  // Logs in first so that the page carries a fresh key. This login can also raise an alert and end
  // the process.
  const qint64 loginCode = loginStatus(loginID(), password(), true);
  if (loginCode != kSuccess) {
    KC_LOG("", "Failed:Server::login:password:[err=%lld]", loginCode);
    return failureOf(loginCode);
  }
  // Login ID and key are read after the login, which may have replaced the key. The inserts below
  // then overwrite the four empty file fields.
  QMap<QString, QString> values = redirectValues(loginID(), authKey(), viewID);
  values.insert(QStringLiteral("$ussite_deviceid"), deviceID);
  values.insert(QStringLiteral("$ussite_filepath"), filePath);
  values.insert(QStringLiteral("$ussite_folderflg"), folderFlag);
  values.insert(QStringLiteral("$ussite_filesize"), fileSize);
  return failureOf(openRedirectPage(values, "Failed:NSString::writeToFile:atomically:encoding:error:"));
}

}  // namespace kc
