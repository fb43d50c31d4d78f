/*
 * Opens and ends the engine's session for the account held in Server, and supplies the factory
 * entry through which the application reaches both. A login signs the account's ticket and server
 * list, stores the root folder number and remembers the ticket that opened the session. A logout
 * first waits for background work, then signs with that remembered ticket and clears both values.
 * Each of the two renews an expired ticket once at most. The remembered ticket and the wait limit
 * are shared by the whole process, outside any storage object.
 */
#include "OrvantaStorage.h"

#include <mutex>
#include <thread>

#include "AppLog.h"
#include "Bundle.h"
#include "CommandChannel.h"
#include "OrvantaCall.h"
#include "Server.h"
#include "StorageError.h"
#include "VentrixAPI.h"

namespace kc {
namespace {

std::atomic<long long> logoutWaitLimitMs{OrvantaStorage::kLogoutWaitLimit.count()};

// The ticket of the engine's session. The engine ends its session only for the ticket it was
// opened with, and the account's ticket changes whenever a call renews it.
std::mutex sessionTicketMutex;
QString sessionTicket;  // guarded by sessionTicketMutex

void setSessionTicket(const QString& ticket) {
  std::lock_guard lock(sessionTicketMutex);
  sessionTicket = ticket;
}

// Falls back while no session ticket is recorded, that is before the first successful login or
// after a logout has cleared it. The copy is made under the lock, so the caller can use it after
// the lock is released.
QString sessionTicketOr(const QString& fallback) {
  std::lock_guard lock(sessionTicketMutex);
  return sessionTicket.isEmpty() ? fallback : sessionTicket;
}

// Polls until no folder sync and no settings backup runs, or the limit has passed.
void waitForSyncAndBackup(OrvantaHooks& hooks) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(logoutWaitLimitMs.load());
  while (hooks.isFolderSyncRunning() || hooks.isSettingsBackupRunning()) {
    // The limit is checked before each sleep, so the wait can overrun it by about one poll
    // interval: with a limit of 300 ms and a poll of 500 ms, the hooks are asked at 0 and at about
    // 500 ms, and then the wait ends.
    if (std::chrono::steady_clock::now() >= deadline) {
      KC_LOG("", "logout wait ended after %lld ms with a sync or backup still running",
             logoutWaitLimitMs.load());
      return;
    }
    std::this_thread::sleep_for(OrvantaStorage::kLogoutPollInterval);
  }
}

// "ORVANTA" -953 with a text that names the command port another user's program holds.
Error enginePortTaken() {
  const QString port = QStringLiteral("127.0.0.1:%1").arg(kEnginePort);
  return Error{StorageDomain::kOrvanta, StorageCode::kPortOfAnotherUser,
               localized(QStringLiteral("storageEnginePortTakenMessage")).arg(port)};
}

// Nothing installed: no sync and no backup runs.
class NoSyncOrBackup : public OrvantaHooks {
 public:
  bool isFolderSyncRunning() override { return false; }
  bool isSettingsBackupRunning() override { return false; }
};

}  // namespace

std::shared_ptr<OrvantaHooks> OrvantaHooks::none() { return std::make_shared<NoSyncOrBackup>(); }

StorageBackend OrvantaStorage::backend(std::shared_ptr<OrvantaHooks> hooks) {
  // Both lambdas hold the shared pointer, so the hooks live as long as the backend entry or any
  // storage made from it.
  return {[hooks] { return std::make_shared<OrvantaStorage>(hooks); }, &OrvantaStorage::login,
          [hooks] { return OrvantaStorage::logout(*hooks); }, traits()};
}

StorageTraits OrvantaStorage::traits() {
  StorageTraits traits;
  traits.listsUnfinishedUploads = true;
  traits.offersCleanup = true;
  traits.limitsDownloads = true;
  traits.lowestBandLimit = 64;
  traits.bandLimitDefaultTextKey = "orvantaBandLimitDefaultText";
  traits.bandLimitInputErrorKey = "orvantaBandLimitInputErrorMessage";
  traits.sameNameMessageSuffix = "_orvan";
  traits.sameNameMessageNameCount = 3;
  return traits;
}

OrvantaStorage::OrvantaStorage(std::shared_ptr<OrvantaHooks> hooks) : hooks_(std::move(hooks)) {}

void OrvantaStorage::setLogoutWaitLimit(std::chrono::milliseconds limit) {
  // A negative limit restores the default just as zero does.
  logoutWaitLimitMs = (limit.count() > 0 ? limit : kLogoutWaitLimit).count();
}

std::optional<Error> OrvantaStorage::login() {
  KC_LOG("", "[login OrvantaStorage]start");
  Server& server = Server::sharedInstance();
  // Two passes at most: only an expired ticket on the first pass leads to another. Ticket and
  // signature are built inside the loop because a renewal replaces the ticket in Server.
  for (bool renewed = false;;) {
    const std::string ticket = server.orvantaTicket().toStdString();
    const std::string serverInfo = server.orvantaServerInfo().toStdString();
    const std::string auth = OrvantaCall::sign(server.orvantaTicket() + server.orvantaServerInfo());
    KC_LOG("", "[login OrvantaStorage]auth[%s]", auth.c_str());
    API_PKT_NEGOTI_RES_DATA record{};
    const int result = API_ServiceLogin(OrvantaCall::snack().c_str(), auth.c_str(), ticket.c_str(),
                                        serverInfo.c_str(), &record);
    KC_LOG("", "[login OrvantaStorage]API_ServiceLogin[%d]", result);
    if (result == 0) {
      server.setOrvantaRoot_p_no(record.p_no);
      // Recorded only once the engine has accepted it, so a failed login leaves the earlier
      // session ticket and root folder number as they were.
      setSessionTicket(server.orvantaTicket());
      KC_LOG("", "[login OrvantaStorage]end");
      return std::nullopt;
    }
    if (result == OrvantaCallRule::kTicketExpired && !renewed) {
      renewed = true;
      if (std::optional<Error> failure = OrvantaCall::renewTicket()) return failure;
      continue;
    }
    KC_LOG("", "Failed:API_ServiceLogin[err=%d]", result);
    return result == ventrix_api::kPortOfAnotherUser ? enginePortTaken() : OrvantaCall::error(result);
  }
}

std::optional<Error> OrvantaStorage::logout(OrvantaHooks& hooks) {
  KC_LOG("", "[logout OrvantaStorage]start");
  KC_LOG("", "logout start check");
  waitForSyncAndBackup(hooks);
  KC_LOG("", "logout start ok");
  Server& server = Server::sharedInstance();
  std::optional<Error> error;
  for (bool renewed = false;;) {
    const QString ticketText = sessionTicketOr(server.orvantaTicket());
    const std::string ticket = ticketText.toStdString();
    const std::string auth = OrvantaCall::sign(ticketText);
    KC_LOG("", "[logout OrvantaStorage]auth[%s]", auth.c_str());
    API_PKT_LOGOUT_RES_DATA record{};
    const int result = API_ServiceLogout(OrvantaCall::snack().c_str(), auth.c_str(), ticket.c_str(), &record);
    KC_LOG("", "[logout OrvantaStorage]API_ServiceLogout[%d]", result);
    if (result == OrvantaCallRule::kTicketExpired && !renewed) {
      renewed = true;
      if (std::optional<Error> failure = OrvantaCall::renewTicket()) return failure;
      // Without this the next pass would take the expired ticket from sessionTicketOr() again and
      // fail the same way.
      setSessionTicket(server.orvantaTicket());
      continue;
    }
    if (result != 0) {
      KC_LOG("", "Failed:API_ServiceLogout[err=%d]", result);
      // Kept rather than returned, so that the root folder number and session ticket below are
      // cleared even when the engine refuses the logout.
      error = OrvantaCall::error(result);
    }
    break;
  }
  server.setOrvantaRoot_p_no(0);
  setSessionTicket(QString());
  KC_LOG("", "[logout OrvantaStorage]end");
  return error;
}

QString OrvantaStorage::errorDomain() const { return StorageDomain::kOrvanta; }

void OrvantaStorage::cancel() {
  // The exchange tests and sets in one step, so of several threads cancelling at once just one
  // sets the flag and logs.
  if (cancelled_.exchange(true)) return;
  setCancelFlag(true);
  KC_LOG("", "[cancel]");
}

}  // namespace kc
