#include "AccountSetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include "Alerts.h"
#include "AppLog.h"
#include "CloudRootFolders.h"
#include "Crypt.h"
#include "FileManagerUtil.h"
#include "FirstRunOffer.h"
#include "LoginWinController.h"
#include "OtherDeviceAlert.h"
#include "Paths.h"
#include "ProcessExit.h"
#include "Server.h"
#include "ServerStatus.h"
#include "SettingsFolders.h"
#include "ShellFeatures.h"
#include "Storage.h"
#include "StorageError.h"
#include "StoredPassword.h"
#include "ThisDevice.h"
#include "ThumbnailFileManager.h"
#include "UserDefaults.h"

namespace kc {
namespace {

constexpr int kExitStatus = -1;
constexpr qint64 kAccountActive = 1;
constexpr qint64 kAccountStopped = 2;
constexpr qint64 kAccountClosed = 3;

// Ends the set-up after a failed step: the account is logged out, the step's line logged, the
// fatal alert shown (its message filled from `messageArguments`) and the process ended. Returns
// false for the caller to return.
bool endSetUp(const std::function<void()>& logLine, const char* messageKey,
              const QStringList& messageArguments = {}) {
  Server::sharedInstance().logout();
  logLine();
  Alerts::current()->runModal({.titleKey = QStringLiteral("errorDialogTitle"),
                               .messageKey = QLatin1String(messageKey),
                               .defaultButtonKey = QStringLiteral("ok"),
                               .alternateButtonKey = {},
                               .otherButtonKey = {},
                               .messageArguments = messageArguments});
  ProcessExit::exitProcess(kExitStatus);
  return false;
}

// A server call of the set-up: on a failure the set-up ends with the step's log line (whose
// format takes the status) and message.
bool serverStep(const std::optional<Error>& failure, const char* messageId, const char* logFormat,
                const char* messageKey, const char* file, int line) {
  if (!failure) return true;
  return endSetUp(
      [&] { AppLog::write(file, line, messageId, QString::asprintf(logFormat, qint64(failure->code))); },
      messageKey);
}
#define KC_SERVER_STEP(call, messageId, logFormat, messageKey) \
  serverStep((call), messageId, logFormat, messageKey, __FILE__, __LINE__)

// Makes the local folder unless it is there; the creation's failure, or "(null)" when the path
// is taken by something that is not a folder.
std::optional<QString> makeLocalFolder(const QString& path) {
  const QFileInfo info(path);
  if (info.exists()) return info.isDir() ? std::nullopt : std::optional<QString>(QStringLiteral("(null)"));
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
  if (!error) return std::nullopt;
  return QString::fromLocal8Bit(error.message());
}

// The local folders, in order: the application's library folder, then the home folder's "Sync"
// (unless the base setting "sync" is "disable"), "Desktop", "Documents", "Pictures",
// "CameraUpload" (unless "file_camera_sync" is "disable"), "Music", "Movies".
QStringList localFolders() {
  const BaseSettingMap settings = Server::sharedInstance().baseSettings();
  const auto enabled = [&](const char* id) { return settings.value(QLatin1String(id)) != u"disable"; };
  QStringList folders = {Util::kestrumCloudLibraryPath()};
  if (enabled("sync")) folders.append(Paths::userFolder(Paths::UserFolder::Sync));
  folders.append(Paths::userFolder(Paths::UserFolder::Desktop));
  folders.append(Paths::userFolder(Paths::UserFolder::Documents));
  folders.append(Paths::userFolder(Paths::UserFolder::Pictures));
  if (enabled("file_camera_sync")) folders.append(Paths::userFolder(Paths::UserFolder::CameraUpload));
  folders.append(Paths::userFolder(Paths::UserFolder::Music));
  folders.append(Paths::userFolder(Paths::UserFolder::Movies));
  return folders;
}

// The backend's lowest limit as each limit's first value, so that the preferences window never
// refuses a value the login stored.
void storeBandLimitDefaults() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const QString limit = QString::number(Storage::traits().lowestBandLimit);
  bool stored = false;
  for (const char* key : {"uploadBandLimitValue", "downloadBandLimitValue"}) {
    if (defaults.objectForKey(QLatin1String(key)).isValid()) continue;
    defaults.setObject(limit, QLatin1String(key));
    stored = true;
  }
  if (stored) defaults.synchronize();
}

}  // namespace

AccountSetup::AccountSetup(LoginWinController& login, InitRestoreConfirmWinController& restoreOffer,
                           InitImportGuideWinController& importGuide, std::shared_ptr<ShellFeatures> features)
    : login_(login), restoreOffer_(restoreOffer), importGuide_(importGuide), features_(std::move(features)) {}

bool AccountSetup::loginWithAuto(bool autoLogin) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const Crypt& crypt = Crypt::sharedInstance();
  QString loginID = crypt.decrypt(defaults.dataForKey(QStringLiteral("loginID")));

  bool loggedIn = false;
  // Read at every start, so that a password stored the old way moves to the secret service.
  const std::optional<QString> storedPassword = StoredPassword::password();
  if (autoLogin && storedPassword) {
    Server& server = Server::sharedInstance();
    server.setLoginType(QStringLiteral("2"));
    const qint64 status = ServerStatus::of(server.login(loginID, *storedPassword));
    switch (status) {
      case ServerStatus::kSuccess:
        loggedIn = true;
        break;
      case ServerStatus::kUsedOnOtherDevice:
        KC_LOG("M-30000", "Failed:Server::login:password:[status=%lld]", status);
        alertUsedOnOtherDevice(loginID);
        return false;
      case ServerStatus::kLoginIDChanged:
        KC_LOG("M-30002", "Failed:Server::login:password:[status=%lld]", status);
        Alerts::showCritical(QStringLiteral("confirmDialogTitle"),
                             QStringLiteral("changedMailAddressMessage2"), QStringLiteral("ok"));
        loginID = QStringLiteral("");
        break;
      default:
        KC_LOG("M-00011", "Failed:Server::login:password:[status=%lld]", status);
        Alerts::show(QStringLiteral("errorDialogTitle"), QStringLiteral("autoLoginFailMessage"),
                     QStringLiteral("ok"));
        break;
    }
  }
  if (!loggedIn && login_.showDialog(loginID) != 1) return false;
  return setUpAccount();
}

bool AccountSetup::setUpAccount() {
  Server& server = Server::sharedInstance();
  if (!checkContract()) return false;

  const QString deviceID = thisDeviceID();
  if (!SettingsFolders::isDeviceFolderName(deviceID))
    // Percent-encoded: the server's text must not be able to write lines of its own into the log.
    return endSetUp(
        [&] {
          KC_LOG("", "Invalid device identifier[%s]", deviceID.toUtf8().toPercentEncoding().constData());
        },
        "fatalErrorMessage");

  if (!KC_SERVER_STEP(server.getStorageServerInfo(), "M-00030",
                      "Failed:Server::getStorageServerInfo[status=%lld]",
                      "getStorageServerInfoFailMessage") ||
      !KC_SERVER_STEP(server.getStorageTicket(), "M-00032", "Failed:Server::getStorageTicket[status=%lld]",
                      "getStorageTicketFailMessage"))
    return false;
  storeBandLimitDefaults();
  if (!KC_SERVER_STEP(server.getBaseSettingInfo(), "M-00035",
                      "Failed:Server::getBaseSettingInfo[status=%lld]", "getBaseSettingInfoFailMessage"))
    return false;
  features_->updateToolbar();
  if (!KC_SERVER_STEP(server.getDeviceName(deviceID), "M-00033", "Failed:Server::getDeviceName[status=%lld]",
                      "getDeviceNameFailMessage") ||
      // The secret key's failure shares the ticket's message and id.
      !KC_SERVER_STEP(server.getSecretKey(), "M-00032", "Failed:Server::getSecretKey[status=%lld]",
                      "getStorageTicketFailMessage"))
    return false;

  if (const std::optional<Error> failure = Storage::login()) {
    const auto logLine = [&] {
      KC_LOG("M-00034", "Failed:Storage::login[%s]", qUtf8Printable(failure->description));
    };
    // The user can act on this one: the alert says which port and why.
    if (failure->code == StorageCode::kPortOfAnotherUser)
      return endSetUp(logLine, "storageLoginFailReasonMessage", {failure->description});
    return endSetUp(logLine, "storageLoginFailMessage");
  }
  // An unknown storage type has ended the process inside the login without logging the backend in.
  if (!server.storageLoginFlag()) return false;

  if (!makeLocalFolders()) return false;
  ThumbnailFileManager::sharedInstance().readFile();
  if (!makeCloudFolders(deviceID)) return false;

  const bool configurationOff = server.baseSettings().value(QStringLiteral("configuration")) == u"disable";
  if (!UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("firstRestoreFlag")) &&
      !configurationOff && !FirstRunOffer(restoreOffer_, importGuide_, features_).run(deviceID))
    return false;

  server.setLoginFlag(true);
  return true;
}

bool AccountSetup::checkContract() {
  Server& server = Server::sharedInstance();
  if (!KC_SERVER_STEP(server.getContractInfo(), "M-00031", "Failed:Server::getContractInfo[status=%lld]",
                      "getContractInfoFailMessage"))
    return false;
  const qint64 status = server.accountStatus();
  if (status == kAccountActive) return true;
  server.logout();
  if (status == kAccountStopped || status == kAccountClosed) {
    const bool stopped = status == kAccountStopped;
    Alerts::show(QLatin1String(stopped ? "confirmDialogTitle" : "errorDialogTitle"),
                 QLatin1String(stopped ? "accountStopMessage" : "accountCloseMessage"), QStringLiteral("ok"));
    ProcessExit::exitProcess(kExitStatus);
    return false;
  }
  return endSetUp([] { KC_LOG("", "Invalid account status"); }, "fatalErrorMessage");
}

bool AccountSetup::makeLocalFolders() {
  for (const QString& path : localFolders()) {
    if (const std::optional<QString> failure = makeLocalFolder(path))
      return endSetUp(
          [&] {
            KC_LOG("M-00013",
                   "Failed:NSFileManager::createDirectoryAtPath:withIntermediateDirectories:attributes:error:"
                   "[%s]",
                   qUtf8Printable(*failure));
          },
          "makeInitialFolderFailMessage");
  }
  return true;
}

bool AccountSetup::makeCloudFolders(const QString& deviceID) {
  return mkInitFolders(QStringLiteral("/"), kCloudRootFolders + QStringList{SettingsFolders::kRoot}) &&
         mkInitFolders(SettingsFolders::kRoot, {SettingsFolders::deviceFolder(deviceID)}) &&
         mkInitFolders(SettingsFolders::deviceFolder(deviceID),
                       {SettingsFolders::importFolder(deviceID), SettingsFolders::restoreFolder(deviceID)});
}

bool AccountSetup::mkInitFolders(const QString& parent, const QStringList& folders) {
  const std::shared_ptr<Storage> storage = Storage::storage();
  if (!storage) return false;  // an unknown storage type has ended the process
  const QList<CloudEntry> entries = storage->getList(parent);
  if (const std::optional<Error> failure = storage->error())
    return endSetUp(
        [&] { KC_LOG("M-00013", "Failed:Storage::getList:[%s]", qUtf8Printable(failure->description)); },
        "makeInitialFolderFailMessage");

  const QString prefix = parent.endsWith(u'/') ? parent : parent + u'/';
  for (const QString& wanted : folders) {
    const bool present = std::any_of(entries.cbegin(), entries.cend(),
                                     [&](const CloudEntry& entry) { return prefix + entry.name == wanted; });
    if (present) continue;
    storage->mkdir(wanted, QDateTime());
    if (const std::optional<Error> failure = storage->error())
      return endSetUp(
          [&] { KC_LOG("M-00013", "Failed:Storage::mkdir:[%s]", qUtf8Printable(failure->description)); },
          "makeInitialFolderFailMessage");
  }
  return true;
}

}  // namespace kc
