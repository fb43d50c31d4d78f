// The client of the account server's web API and the holder of the logged-in session.
//
// Every call is an HTTP GET of "<userSiteWebAPIURL>/webapi/<call>" (the bundle information value,
// read at each call) with "Content-Type: text/plain" and its parameters in "ussite_" header
// fields, answered by a JSON object whose integer "status" is the call's result code:
//   1 success; 103 the password was changed; 104 and 106 the auth key is no longer accepted;
//   124 the account is in use on another device; 128 the login ID was changed; any other server
//   value passes through; and the client's own -997 no network, -998 a body that is not JSON,
//   -999 any other transport failure. A reply without an integer "status" gives 0.
// A call returns nothing on status 1; any other status comes back as an Error in domain "SERVER"
// (StorageDomain::kServer) whose code is that status, so callers still tell the statuses apart.
// The session calls answer 104 and 106 with one new login and one retry; when another thread
// logged in while the call was under way, the call is retried with that login's key instead, as
// a second login would in turn void the key the other thread is using.
//
// A login that fails stops the folder sync and the storage transfers and clears loginFlag; while
// logged in, 103, 128 and (when asked for) 124 also show an alert on the main thread and end the
// process with status -1. On 128 the stored "loginID" and "password" defaults are removed.
//
// Thread safety: calls block their thread for the request (up to 60 s) and may come from any
// thread. The login and the logout run one at a time under the object's lock; the other calls
// take it only to store what they received. The lock is never held while an alert waits for the
// main thread. The getters and setters are atomic.
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "BaseSettings.h"
#include "Error.h"
#include "ServerHooks.h"
#include "UrlRequest.h"

namespace kc {

class Server {
 public:
  // The client's own statuses, the codes of its errors.
  static constexpr int kNoNetwork = -997;
  static constexpr int kNotJson = -998;
  static constexpr int kTransportFailure = -999;
  // A redirect page that could not be read, written or opened.
  static constexpr int kPageFailure = -1;

  static Server& sharedInstance();
  // Drops the shared instance; the next sharedInstance() starts logged out (tests).
  static void resetSharedInstance();

  Server();

  // The hooks in use; ServerHooks::none() until the application installs its own.
  std::shared_ptr<ServerHooks> hooks() const;
  void setHooks(std::shared_ptr<ServerHooks> hooks);

  // Login with the stored device identifier and "cmid" (when the defaults hold readable ones) and the
  // serial text "<machine id>-<user name>". On success the credentials, auth key and expiration are
  // stored, and a device identifier the server issued is stored encrypted under "deviceID".
  // The two-argument form raises the account-in-use alert; the shell's periodic logins pass NO.
  std::optional<Error> login(const QString& loginID, const QString& password);
  std::optional<Error> login(const QString& loginID, const QString& password, bool useOtherDeviceError);
  // Ends the server session when an auth key is held (success at once when none is), then clears the
  // credentials, the storage credentials and the server list and sets loginFlag NO. The contract,
  // device name, secret key and base settings stay.
  std::optional<Error> logout();

  std::optional<Error> getContractInfo();
  std::optional<Error> getStorageTicket();
  std::optional<Error> getStorageServerInfo();
  std::optional<Error> getDeviceName(const QString& deviceID);
  // Each "categoryType" mapped to its extensions in reply order. Nothing is stored.
  Result<QMap<QString, QStringList>> getExtensionInfo();
  std::optional<Error> getSecretKey();
  // Stores the base settings and seeds the preferences still unset (BaseSettings).
  std::optional<Error> getBaseSettingInfo();

  // Queries whose reply goes to the caller (empty when nothing was parsed): "messagecount",
  // "sentence" and "unreadMsgCount"; "version" and "url"; "device".
  Result<QJsonObject> pollingMessage();
  Result<QJsonObject> checkClientVersion();
  Result<QJsonObject> getAllDeviceInfo();

  // Open a view of the account's web site in the user's browser through a form page written to
  // the temporary folder; kPageFailure when the page cannot be read, written or opened.
  // redirectWithUserID opens the forgotten-password view "US0020", redirectLoginView the login
  // view "US0010" (and waits a second for the browser). redirect logs in again first and
  // returns the login's error when that fails; any of its last four arguments may be null.
  std::optional<Error> redirectWithUserID(const QString& loginID);
  std::optional<Error> redirectLoginView(const QString& loginID);
  std::optional<Error> redirect(const QString& viewID, const QString& deviceID, const QString& filePath,
                                const QString& folderFlag, const QString& fileSize);

  // The session.
  QString loginID() const { return read(&Session::loginID); }
  QString password() const { return read(&Session::password); }
  QString authKey() const { return read(&Session::authKey); }
  QDateTime expiration() const { return read(&Session::expiration); }
  qint64 accountStatus() const { return read(&Session::accountStatus); }
  QString cloudPlanId() const { return read(&Session::cloudPlanId); }
  QString cloudPlanName() const { return read(&Session::cloudPlanName); }
  QString entryDate() const { return read(&Session::entryDate); }
  QString storageCapacity() const { return read(&Session::storageCapacity); }
  QString storagePlanId() const { return read(&Session::storagePlanId); }
  QString storageSettingName() const { return read(&Session::storageSettingName); }
  QString surrenderAt() const { return read(&Session::surrenderAt); }
  QString cmid() const { return read(&Session::cmid); }
  // 1 the engine's storage, 2 the scripted HTTP storage, -1 not known.
  qint64 storageType() const { return read(&Session::storageType); }
  qint64 trashBoxMaxDay() const { return read(&Session::trashBoxMaxDay); }
  QString morvaneAuthKey() const { return read(&Session::morvaneAuthKey); }
  QString orvantaTicket() const { return read(&Session::orvantaTicket); }
  QString orvantaSnack() const { return read(&Session::orvantaSnack); }
  QString orvantaCCode() const { return read(&Session::orvantaCCode); }
  QString orvantaServerInfo() const { return read(&Session::orvantaServerInfo); }
  quint64 orvantaRoot_p_no() const { return read(&Session::orvantaRoot_p_no); }
  void setOrvantaRoot_p_no(quint64 folderNumber) { write(&Session::orvantaRoot_p_no, folderNumber); }
  QJsonArray serverInfo() const { return read(&Session::serverInfo); }
  // YES once the shell has finished its login and set-up.
  bool loginFlag() const { return read(&Session::loginFlag); }
  void setLoginFlag(bool loggedIn) { write(&Session::loginFlag, loggedIn); }
  bool storageLoginFlag() const { return read(&Session::storageLoginFlag); }
  void setStorageLoginFlag(bool loggedIn) { write(&Session::storageLoginFlag, loggedIn); }
  QString deviceName() const { return read(&Session::deviceName); }
  QString secretKey() const { return read(&Session::secretKey); }
  // "1" a login ID typed in the login dialog, "2" a stored one; sent with the next login.
  QString loginType() const { return read(&Session::loginType); }
  void setLoginType(const QString& type) { write(&Session::loginType, type); }
  // An id the server did not send reads as a null text.
  BaseSettingMap baseSettings() const { return read(&Session::baseSettings); }

 private:
  struct Session {
    QString loginID;
    QString password;
    QString authKey;
    QDateTime expiration;
    qint64 accountStatus = 0;
    QString cloudPlanId;
    QString cloudPlanName;
    QString entryDate;
    QString storageCapacity;
    QString storagePlanId;
    QString storageSettingName;
    QString surrenderAt;
    QString cmid;
    qint64 storageType = -1;
    qint64 trashBoxMaxDay = 0;
    QString morvaneAuthKey;
    QString orvantaTicket;
    QString orvantaSnack;
    QString orvantaCCode;
    QString orvantaServerInfo;
    quint64 orvantaRoot_p_no = 0;
    QJsonArray serverInfo;
    bool loginFlag = false;
    bool storageLoginFlag = false;
    QString deviceName = QStringLiteral("");
    QString secretKey;
    QString loginType;
    BaseSettingMap baseSettings;
  };
  // Header fields of one call besides "Content-Type", in the order they are set.
  using Fields = QList<std::pair<QByteArray, QString>>;
  enum class LoginAlert { None, ChangedPassword, ChangedMailAddress, UseOther };

  template <typename T>
  T read(T Session::*field) const {
    std::lock_guard lock(sessionMutex_);
    return session_.*field;
  }
  template <typename T>
  void write(T Session::*field, T value) {
    std::lock_guard lock(sessionMutex_);
    session_.*field = std::move(value);
  }
  void update(const std::function<void(Session&)>& change);

  // The calls below work in statuses; the public calls turn them into errors here.
  static std::optional<Error> failureOf(qint64 status);
  template <typename T>
  static Result<T> resultOf(qint64 status, T value) {
    if (std::optional<Error> failure = failureOf(status)) return *failure;
    return value;
  }

  static UrlRequest makeRequest(const QString& call, const Fields& fields);
  qint64 request(const UrlRequest& urlRequest, QJsonValue& result);
  qint64 loginStatus(const QString& loginID, const QString& password, bool useOtherDeviceError);
  // A session call: "ussite_authkey" and `fields`, with one login and one retry on 104 or 106
  // (a retry without a login while another thread's login changed the key meanwhile).
  qint64 sessionCall(const char* call, const Fields& fields, QJsonValue& reply);
  // Whether a login replaced the key a refused call sent. A login in flight holds the monitor
  // until it has stored its key, and the service refuses the old key as soon as it hands out the
  // new one: the answer waits for that login, so that the call retries with its key rather than
  // give up or log in yet again.
  bool authKeyReplaced(const QString& sentKey);
  // A session call whose reply values `store` keeps, under the lock, when the result is 1.
  qint64 storingCall(const char* call, const Fields& fields,
                     const std::function<void(const QJsonObject&)>& store);
  Result<QJsonObject> query(const char* call, const Fields& fields);

  LoginAlert loginFailed(qint64 code, bool useOtherDeviceError);
  void endSession();
  void raise(LoginAlert alert);
  void alertChangedPassword();
  void alertChangedMailAddress();
  void alertUseOther();

  // Fills the bundle's "redirect" template with the values and opens it in the browser.
  qint64 openRedirectPage(const QMap<QString, QString>& values, const char* writeFailure);
  qint64 redirectLoginViewStatus(const QString& loginID);

  // Held by the login and the logout across their request and by the other calls while they
  // store their values. Recursive, so that code holding it may call into the object again.
  std::recursive_mutex monitor_;
  mutable std::mutex sessionMutex_;
  Session session_;
  std::shared_ptr<ServerHooks> hooks_ = ServerHooks::none();  // guarded by sessionMutex_
};

}  // namespace kc
