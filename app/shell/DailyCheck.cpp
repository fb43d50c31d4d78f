/*
 * Runs one daily tick as a chain of steps on the timer's thread. A missing session, a failed login
 * or a failed contract check ends the tick before the messages and the trash are reached. The
 * alert and the exit are only posted to the main thread, so the tick returns while the process is
 * still up. A failed message poll, by contrast, is logged and the trash expiry still follows.
 */
#include "DailyCheck.h"

#include "Alerts.h"
#include "AppLog.h"
#include "Dispatch.h"
#include "ProcessExit.h"
#include "Server.h"
#include "Storage.h"
#include "SyncManager.h"
#include "UserDefaults.h"

namespace kc {
namespace {

constexpr double kSecondsPerDay = 86'400;

// On the main thread, without waiting: `before`, the alert, then the end of the process.
void postAlertAndExit(const char* titleKey, const char* messageKey, std::function<void()> before = {}) {
  // The keys are captured as bare pointers, so they must outlive the call, as string literals do.
  Dispatch::mainAsync([titleKey, messageKey, before = std::move(before)] {
    if (before) before();
    Alerts::show(QLatin1String(titleKey), QLatin1String(messageKey), QStringLiteral("ok"));
    ProcessExit::exitProcess(-1);
  });
}

void logout() { Server::sharedInstance().logout(); }

}  // namespace

DailyCheck::DailyCheck(PeriodicLogin& login, std::shared_ptr<DelegateState> state,
                       std::shared_ptr<DesktopMessageDisplay> messages)
    : login_(login), state_(std::move(state)), messages_(std::move(messages)) {}

void DailyCheck::run() {
  if (!login_.isActive()) return;
  if (!login_.reloginOrStop()) return;
  // The flag is cleared only after a successful login, so a tick that fails to log in does not use
  // up the one skipped check.
  if (!state_->firstContractCheck && !contractHolds()) return;
  state_->firstContractCheck = false;
  if (Server::sharedInstance().baseSettings().value(QStringLiteral("notice")) != QLatin1String("disable") &&
      UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("displayDesktopMessage")))
    checkMessages();
  expireTrash();
}

bool DailyCheck::contractHolds() {
  KC_LOG("", "[dialy check]");
  Server& server = Server::sharedInstance();
  if (const std::optional<Error> failure = server.getContractInfo()) {
    KC_LOG("M-00031", "Failed:Server::getContractInfo[err=%ld]", long(failure->code));
    // Here the logout waits for the main thread, and neither the sync nor the login flag is
    // touched first.
    postAlertAndExit("errorDialogTitle", "getContractInfoFailMessage", logout);
    return false;
  }
  const qint64 accountStatus = server.accountStatus();
  if (accountStatus == 1) return true;

  SyncManager::sharedInstance().cancel();
  Storage::cancelAll();
  server.setLoginFlag(false);
  if (accountStatus == 2) {
    // Status 2 logs out on the main thread just before its alert; the other states log out here,
    // on the tick's thread.
    postAlertAndExit("confirmDialogTitle", "accountStopMessage2", logout);
  } else if (accountStatus == 3) {
    logout();
    postAlertAndExit("errorDialogTitle", "accountCloseMessage2");
  } else {
    logout();
    KC_LOG("", "Invalid account status");
    postAlertAndExit("errorDialogTitle", "fatalErrorMessage");
  }
  return false;
}

void DailyCheck::checkMessages() {
  KC_LOG("", "[check message]");
  const Result<QJsonObject> polled = Server::sharedInstance().pollingMessage();
  if (const std::optional<Error> failure = polled.error()) {
    KC_LOG("", "Failed:Server::pollingMessage[err=%ld]", long(failure->code));
    return;
  }
  const QJsonObject message = polled.value();
  // A count given as a number or as the text of one.
  if (message.value(QStringLiteral("messagecount")).toVariant().toLongLong() == 0) return;
  // The block holds its own share of the display and a copy of the message, so it needs nothing of
  // this object when it runs.
  Dispatch::mainAsync([messages = messages_, message] { messages->showDesktopMessage(message); });
}

void DailyCheck::expireTrash() {
  const qint64 days = Server::sharedInstance().trashBoxMaxDay();
  KC_LOG("", "[trashBoxMaxDay=%ld]", long(days));
  // Five days become 432,000 seconds. Zero or a negative count deletes nothing; without the test,
  // 0 would pass an age of zero seconds.
  if (days >= 1) Storage::storage()->trashExpirationDelete(double(days) * kSecondsPerDay);
}

}  // namespace kc
